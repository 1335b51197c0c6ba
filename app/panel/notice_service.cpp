#include "panel/notice_service.h"

#include "panel/panel_api.h"

namespace solvane::panel {

NoticeService &NoticeService::instance()
{
    static NoticeService service;
    return service;
}

QCoro::Task<QList<Notice>> NoticeService::fetchNotices()
{
    try {
        QList<Notice> notices;
        for (const util::Json &map : co_await panelApi().requestNotices())
            notices.append(noticeFromJson(map));
        co_return notices;
    } catch (const std::exception &) {
        co_return QList<Notice>{};
    }
}

} // namespace solvane::panel
