/*
 * Shows the panel's notices in one of three bodies: loading, empty or a list of cards. Every path
 * to the panel goes through refresh(), which starts loadAnnouncements() detached; that coroutine
 * updates m_state and calls rebuild(), which picks the body from m_state alone. A settings change
 * calls rebuild() directly, so it redraws the held notices without a load. Notices received are
 * also written to the shared PanelDataCache, where the next page starts.
 */
#include "store/announcement_page.h"

#include "diagnostics/error_hooks.h"
#include "l10n/app_locale.h"
#include "panel/notice_service.h"
#include "panel/panel_data_cache.h"
#include "settings/settings_service.h"
#include "store/notice_card.h"
#include "store/store_widgets.h"
#include "ui/gradient_button.h"
#include "ui/load_state_view.h"
#include "ui/theme_access.h"
#include "util/logger.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace solvane::store {
namespace {

const QString kAnnouncementPageTag = QStringLiteral("AnnouncementPage");

} // namespace

AnnouncementPage::AnnouncementPage(QWidget *parent)
    : PageBody(parent)
{
    onRefreshKey([this] { refresh(); });
    connect(&settings::SettingsService::instance(), &settings::SettingsService::changed, this, [this] { rebuild(); });
    refresh();
}

AnnouncementPage::~AnnouncementPage() = default;

void AnnouncementPage::refresh() { diagnostics::runDetached(loadAnnouncements()); }

// A load that fails with nothing held ends in the empty view: notices stay empty and loading turns
// false. With three notices held, the same failure leaves those three on screen.
QCoro::Task<> AnnouncementPage::loadAnnouncements()
{
    // The page can be destroyed while the request is pending, so self is tested after the await,
    // before m_state is touched.
    QPointer<AnnouncementPage> self(this);
    panel::PanelDataCache &cache = panel::PanelDataCache::instance();
    // An empty cached list counts as no cache, so the panel is asked again.
    if (cache.notices() && !cache.notices()->isEmpty()) {
        m_state.notices = *cache.notices();
        m_state.loading = false;
        // A fresh cached list ends the load here; an older one stays visible while the request
        // runs.
        if (cache.freshNotices()) {
            rebuild();
            co_return;
        }
    }
    if (m_state.notices.isEmpty())
        m_state.loading = true;
    rebuild();
    try {
        // The failing form: an unreachable panel must not wipe the notices shown.
        QCoro::Task<QList<panel::Notice>> request = panel::NoticeService::instance().requestNoticeList();
        const QList<panel::Notice> notices = co_await std::move(request);
        if (!self)
            co_return;
        m_state.notices = notices;
        panel::PanelDataCache::instance().cacheNotices(notices);
    } catch (...) {
        if (!self)
            co_return;
        util::logLine(kAnnouncementPageTag, QStringLiteral("Load error: ") + failureText(std::current_exception()));
    }
    m_state.loading = false;
    rebuild();
}

// The loading test comes first, since empty notices during a first load must not show as "no
// announcements".
void AnnouncementPage::rebuild()
{
    if (m_state.loading)
        setBody(loadingBody(l10n::appL10n().retry()));
    else if (m_state.notices.isEmpty())
        setBody(emptyView());
    else
        setBody(noticeList());
}

QWidget *AnnouncementPage::noticeList()
{
    auto *column = new QWidget;
    QVBoxLayout *layout = pageColumn(column, ui::isCompactWidth(this));
    auto *top = new QHBoxLayout;
    top->addWidget(sectionHeading(l10n::appL10n().systemAnnouncements(), 22), 1);
    top->addWidget(refreshButton([this] { refresh(); }));
    layout->addLayout(top);
    for (const panel::Notice &notice : m_state.notices)
        layout->addWidget(new NoticeCard(notice));
    // The stretch takes the spare height, so a few short cards stay at the top.
    layout->addStretch(1);
    return scrollingColumn(column);
}

QWidget *AnnouncementPage::emptyView()
{
    const auto &texts = l10n::appL10n();
    ui::LoadStateView *view = emptyBody(texts.noAnnouncements());
    view->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->addStretch(1);
    layout->addWidget(view);
    layout->addWidget(new ui::GradientButton(texts.refresh(), [this] { refresh(); }), 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return box;
}

} // namespace solvane::store
