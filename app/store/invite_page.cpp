#include "store/invite_page.h"

#include "diagnostics/error_hooks.h"
#include "l10n/app_locale.h"
#include "panel/panel_api.h"
#include "panel/panel_data_cache.h"
#include "settings/settings_service.h"
#include "store/invite_content.h"
#include "store/invite_data.h"
#include "store/invite_qr_dialog.h"
#include "store/store_widgets.h"
#include "ui/dialog_route.h"
#include "ui/theme_access.h"
#include "ui/toast.h"
#include "util/logger.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

namespace solvane::store {
namespace {

const QString kInvitePageTag = QStringLiteral("InvitePageNew");
// Retry is the same English word in every language on this page.
const QString kInvitePageRetryLabel = QStringLiteral("Retry");

} // namespace

InvitePageNew::InvitePageNew(QWidget *parent)
    : PageBody(parent)
{
    onRefreshKey([this] { refresh(); });
    connect(&settings::SettingsService::instance(), &settings::SettingsService::changed, this, [this] { rebuild(); });
    refresh();
}

InvitePageNew::~InvitePageNew() = default;

void InvitePageNew::refresh() { diagnostics::runDetached(loadInviteData()); }

void InvitePageNew::regenerate() { diagnostics::runDetached(regenerateInviteCode()); }

QCoro::Task<> InvitePageNew::loadInviteData()
{
    QPointer<InvitePageNew> self(this);
    panel::PanelDataCache &cache = panel::PanelDataCache::instance();
    const std::shared_ptr<util::Json> cached = cache.inviteData();
    if (cached) {
        applyInviteData(*cached);
        m_state.loading = false;
        if (!cache.isInviteDataStale()) {
            rebuild();
            co_return;
        }
    } else {
        m_state.loading = true;
        m_state.error.reset();
    }
    rebuild();
    try {
        QCoro::Task<util::Json> request = panel::panelApi().requestInviteInfo();
        const util::Json answer = co_await std::move(request);
        if (!self)
            co_return;
        const util::Json data = normaliseInviteData(answer);
        panel::PanelDataCache::instance().cacheInviteData(data);
        applyInviteData(data);
    } catch (...) {
        if (!self)
            co_return;
        const QString failure = failureText(std::current_exception());
        util::logLine(kInvitePageTag, QStringLiteral("Load error: ") + failure);
        if (!cached)
            m_state.error = failure;
    }
    m_state.loading = false;
    rebuild();
}

void InvitePageNew::applyInviteData(const util::Json &data)
{
    const InviteFigures figures = inviteFiguresOf(data);
    m_state.inviteCount = figures.inviteCount;
    m_state.earnings = figures.earnings;
    m_state.inviteCode = figures.code;
    m_state.inviteLink = buildInviteLink(inviteBaseUrl().value_or(QString()), figures.code);
    m_state.conversionRate = figures.inviteCount >= 1 ? kShownConversionRate : 0;
}

QCoro::Task<> InvitePageNew::regenerateInviteCode()
{
    QPointer<InvitePageNew> self(this);
    const auto &texts = l10n::appL10n();
    QString code;
    try {
        QCoro::Task<QString> generating = panel::panelApi().generateInviteCode();
        code = co_await std::move(generating);
    } catch (...) {
        if (self)
            ui::showErrorToast(this, texts.generationFailed() + QStringLiteral(": ") +
                                            failureText(std::current_exception()));
        co_return;
    }
    if (!self)
        co_return;
    if (code.isEmpty()) {
        ui::showErrorToast(this, texts.generationFailed());
        co_return;
    }
    // The new code is shown by a full reload, not taken from the answer.
    panel::PanelDataCache::instance().clearInviteCache();
    QCoro::Task<> reload = loadInviteData();
    co_await std::move(reload);
    if (self)
        ui::showSuccessToast(this, l10n::appL10n().inviteCodeGenerated());
}

void InvitePageNew::copyInviteCode(const QString &code)
{
    if (code.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(code);
    ui::showSuccessToast(this, l10n::appL10n().copiedToClipboard());
}

void InvitePageNew::shareInviteLink()
{
    if (!m_state.inviteLink.isEmpty())
        showInviteQrDialog();
    else
        copyInviteCode(m_state.inviteCode);
}

void InvitePageNew::showInviteQrDialog()
{
    if (m_state.inviteLink.isEmpty())
        return;
    openInviteQrDialog(this, m_state.inviteLink);
}

void InvitePageNew::rebuild()
{
    if (m_state.loading)
        setBody(loadingBody(kInvitePageRetryLabel));
    else if (m_state.error)
        setBody(errorBody(*m_state.error, kInvitePageRetryLabel, [this] { refresh(); }));
    else
        setBody(buildInviteContent(m_state,
                                   {[this] { refresh(); }, [this] { copyInviteCode(m_state.inviteCode); },
                                    [this] { shareInviteLink(); }, [this] { showInviteQrDialog(); },
                                    [this] { regenerate(); }},
                                   ui::isCompactWidth(this)));
}

} // namespace solvane::store
