/*
 * Loads the notice maps through panelApi() and turns them into Notice records, with one variant
 * that passes failures on and one that hides them.
 */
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
        QCoro::Task<QList<Notice>> request = requestNoticeList();
        // The await belongs inside the try, since the task's exception is rethrown there.
        co_return co_await std::move(request);
    } catch (const std::exception &) {
        co_return QList<Notice>{};
    }
}

QCoro::Task<QList<Notice>> NoticeService::requestNoticeList()
{
    QCoro::Task<QList<util::Json>> request = panelApi().requestNotices();
    const QList<util::Json> maps = co_await std::move(request);
    QList<Notice> notices;
    for (const util::Json &map : maps)
        notices.append(noticeFromJson(map));
    co_return notices;
}

} // namespace solvane::panel
