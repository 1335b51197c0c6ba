#pragma once

#include "panel/panel_records.h"

#include <QList>

#include <qcoro/qcorotask.h>

namespace solvane::panel {

// The announcements for the announcements page and the shell's preload.
class NoticeService {
public:
    static NoticeService &instance();

    // The panel's notices in its order; any failure, of the action or of a
    // single notice, gives an empty list.
    QCoro::Task<QList<Notice>> fetchNotices();
    // The same, but a failure reaches the caller, so that a page can tell a
    // panel without notices from one it could not reach.
    QCoro::Task<QList<Notice>> requestNoticeList();
};

} // namespace solvane::panel
