/*
 * Shows the account's devices and lets the user reload the list or remove a device. The page is
 * always in one of three states, loading, error or list, held in its members, and rebuild turns
 * the current one into a single body widget. Changes of settings or theme only rebuild from what
 * is held; reload asks DeviceManager again. Loading and removal are detached coroutines that can
 * outlive the page, so they hold a QPointer to it and check it after an await before they touch a
 * member.
 */
#include "account/device_management_page.h"

#include "account/device_manager.h"
#include "account/device_page_views.h"
#include "diagnostics/error_hooks.h"
#include "l10n/app_locale.h"
#include "settings/settings_service.h"
#include "ui/decorated_box.h"
#include "ui/dialog_route.h"
#include "ui/dialogs.h"
#include "ui/glyph_view.h"
#include "ui/load_state_view.h"
#include "ui/pressable_area.h"
#include "ui/route_result.h"
#include "ui/theme_access.h"
#include "ui/toast.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace solvane::account {
namespace {

constexpr int kRefreshGlyph = 18;

} // namespace

DeviceManagementPage::DeviceManagementPage(QWidget *parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    connect(&settings::SettingsService::instance(), &settings::SettingsService::changed, this, [this] { rebuild(); });
    ui::followTheme(this, [this] { rebuild(); });
    reload();
}

DeviceManagementPage::~DeviceManagementPage() = default;

void DeviceManagementPage::reload() { diagnostics::runDetached(loadDevices()); }

void DeviceManagementPage::removeDevice(const DeviceInfo &device)
{
    // Checked here as well as in the interface, so no caller can start the removal of this
    // computer.
    if (!device.isCurrent)
        diagnostics::runDetached(confirmRemoveDevice(device));
}

QCoro::Task<> DeviceManagementPage::loadDevices()
{
    QPointer<DeviceManagementPage> self(this);
    // Set before the first await, so the loading view replaces the old list or error at once.
    m_loading = true;
    m_error.reset();
    rebuild();
    try {
        DeviceListResult result = co_await DeviceManager::instance().loadDeviceList();
        if (!self)
            co_return;
        if (!result.success) {
            // The result's own text comes first, the translated one only when it has none. The
            // earlier devices stay in m_devices, but rebuild shows the error ahead of them.
            m_error = result.error.value_or(l10n::appL10n().deviceListFailed());
        } else {
            m_devices = std::move(result.devices);
            m_maxDevices = result.maxDevices;
        }
    } catch (...) {
        // An exception can also arrive after the page is gone, so this path needs its own check.
        if (!self)
            co_return;
        m_error = l10n::appL10n().networkError();
    }
    m_loading = false;
    rebuild();
}

// The device is taken by value because the coroutine runs on after its caller returns, and a
// rebuild meanwhile may destroy the item that passed it.
QCoro::Task<> DeviceManagementPage::confirmRemoveDevice(DeviceInfo device)
{
    QPointer<DeviceManagementPage> self(this);
    const l10n::AppLocalizations &texts = l10n::appL10n();
    ui::DialogRoute *confirm =
        ui::ConfirmDialog::show(this, {texts.removeDeviceTitle(), texts.removeDeviceConfirm(device.deviceName),
                                          texts.confirm(), texts.cancel()});
    const QVariant answer = co_await ui::routeResult(confirm);
    // Only a definite true goes on; a dialog closed with any other answer, or none, counts as a
    // cancel.
    if (!self || answer != QVariant(true))
        co_return;

    // Held apart from the page: the dialog must close even when the page is gone by then.
    QPointer<ui::DialogRoute> loading = ui::LoadingDialog::show(this, l10n::appL10n().removingDevice());
    bool removed = false;
    std::optional<QString> failure;
    try {
        removed = co_await DeviceManager::instance().removeDevice(device.deviceId);
    } catch (...) {
        // Kept for later instead of being shown here, so that the loading dialog is closed first
        // on success and failure alike.
        failure = diagnostics::describeException(std::current_exception());
    }
    if (loading)
        loading->close();
    if (!self)
        co_return;
    if (failure)
        ui::showErrorToast(this, l10n::appL10n().operationFailed(*failure));
    else if (removed) {
        ui::showSuccessToast(this, l10n::appL10n().deviceRemoved(device.deviceName));
        reload();
    } else {
        ui::showErrorToast(this, l10n::appL10n().removeDeviceFailed());
    }
}

// Replaces the whole body with one for the current state. Loading is tested before the error, and
// the error before the list. The new view is built first, then the old one is taken out.
void DeviceManagementPage::rebuild()
{
    QWidget *next = nullptr;
    if (m_loading) {
        auto *view = new ui::LoadStateView(l10n::appL10n().retry());
        view->showLoading();
        next = view;
    } else if (m_error) {
        auto *view = new ui::LoadStateView(l10n::appL10n().retry());
        view->showError(*m_error, [this] { reload(); });
        next = view;
    } else {
        next = buildDeviceList();
    }
    if (m_body) {
        // Out of the page at once; deleted later, as it may be handling the click that got here.
        m_body->hide();
        m_body->setParent(nullptr);
        m_body->deleteLater();
    }
    m_body = next;
    m_layout->addWidget(next);
}

QWidget *DeviceManagementPage::buildDeviceList()
{
    const bool compact = ui::isCompactWidth(this);
    const l10n::AppLocalizations &texts = l10n::appL10n();
    // Has no parent yet: the scroll area takes ownership in setWidget, and the scroll area itself
    // gets its parent when rebuild adds it to the layout.
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    const int padding = compact ? 12 : 20;
    layout->setContentsMargins(padding, padding / 2, padding, padding);
    layout->setSpacing(compact ? 10 : 14);

    auto *refresh = ui::makeGlyphButton(ui::AppIcon::refresh, kRefreshGlyph, QStringLiteral("Refresh"),
                                           [this] { reload(); });
    refresh->setObjectName(QStringLiteral("refreshDevices"));
    ui::glyphOf(refresh)->setColor(ui::appPalette().textSecondaryColor());
    layout->addWidget(refresh, 0, Qt::AlignRight);
    layout->addWidget(buildDeviceSummary(m_devices, m_maxDevices, compact));

    QLabel *heading = ui::makePlainLabel(texts.registeredDevices(), compact ? 15 : 17, 700);
    ui::setLabelColor(heading, ui::appPalette().textPrimaryColor());
    layout->addWidget(heading);
    if (m_devices.isEmpty())
        layout->addWidget(buildNoDevices());
    // The handler holds its own copy of the device, since a reload replaces the list this loop
    // runs over.
    for (const DeviceInfo &device : m_devices)
        layout->addWidget(buildDeviceItem(device, [this, device] { removeDevice(device); }, compact));
    layout->addWidget(buildDeviceTips(compact));
    // Takes up the spare height, so a short list stays at the top.
    layout->addStretch(1);

    auto *scroll = new QScrollArea;
    scroll->setWidget(column);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    // Must come after setWidget, which turns the fill on for the widget it is given.
    column->setAutoFillBackground(false);
    return scroll;
}

} // namespace solvane::account
