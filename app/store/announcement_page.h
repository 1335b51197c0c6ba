#pragma once

#include "panel/panel_records.h"
#include "store/page_body.h"

#include <QList>

#include <qcoro/qcorotask.h>

namespace solvane::store {

// What the announcements tab shows.
struct AnnouncementPageState {
    bool loading = true;
    QList<panel::Notice> notices; // in the panel's order
};

// The announcements tab: every notice in full, newest badge first-hand from
// the panel's order. A list stored within the hour is shown without asking
// the panel; the refresh button and F5 load again.
class AnnouncementPage : public PageBody {
    Q_OBJECT
public:
    explicit AnnouncementPage(QWidget *parent = nullptr);
    ~AnnouncementPage() override;

    const AnnouncementPageState &state() const { return m_state; }
    void refresh();

private:
    QCoro::Task<> loadAnnouncements();
    void rebuild();
    QWidget *noticeList();
    QWidget *emptyView();

    AnnouncementPageState m_state;
};

} // namespace solvane::store
