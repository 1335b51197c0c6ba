// Screenshots of the profile, invite and announcements tabs and the account
// dialogs, light and dark; StoreScreenshots runs this gallery under Xvfb.
#include "store_gallery.h"

#include "diagnostics/error_hooks.h"
#include "panel/airport_service.h"
#include "panel/panel_data_cache.h"
#include "shell/shell_pages.h"
#include "store/announcement_page.h"
#include "store/change_password_dialog.h"
#include "store/delete_account_dialog.h"
#include "store/invite_page.h"
#include "store/profile_page.h"
#include "ui/dialog_route.h"

#include <QDateTime>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

#include <chrono>

namespace solvane::test {
namespace {

using namespace std::chrono_literals;
using util::Json;

// Gives slow loading up to 20 seconds. The result is dropped, so after a timeout the picture is
// taken of whatever the page shows by then.
void waitLong(const std::function<bool()> &done) { waitUntil(done, 20s); }

TEST_F(StoreGallery, AccountPagesAndDialogs)
{
    QDir().mkpath(screenshotDir());
    window->setWindowTitle(QStringLiteral("Account gallery"));
    panel::AirportConfig config;
    config.inviteDomain = QStringLiteral("https://panel.fake.example");
    panel::airportService().setConfig(config);
    // The notices are dated from the present so that the pictures show both kinds of card on
    // whatever day they are taken: one hour old is within the badge's eight days, 30 days old is
    // not.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    panel.command({{"cmd", "set_store"},
                   {"field", "notices"},
                   {"value", Json::array({{{"id", 1},
                                           {"title", "New nodes in Tokyo"},
                                           {"content", "## Faster routes\n\nWe added **three** nodes.\n\n- Tokyo 1\n- Tokyo 2"},
                                           {"created_at", now - 3600}},
                                          {{"id", 2},
                                           {"title", "Maintenance"},
                                           {"content", "<p>The panel is down on <b>Sunday</b> from 02:00 to 04:00.</p>"},
                                           {"created_at", now - 30 * 86400}}})}});

    // The whole gallery is shot once for each theme, and the theme's name ends each file name, so
    // the second round does not overwrite the first.
    for (const auto mode : {settings::AppThemeMode::light, settings::AppThemeMode::dark}) {
        const QString theme = useTheme(mode);
        // Without this the second round would find the first round's data in the cache and could
        // skip its requests.
        panel::PanelDataCache::resetInstance();

        store::ProfilePage::Inputs inputs;
        inputs.loadDeviceUsage = shell::deviceUsageLoader();
        inputs.email = QStringLiteral("user@fake.example");
        inputs.balance = 12.5;
        inputs.onOpenHelp = [] {};
        auto *profile = show(new store::ProfilePage(inputs));
        // This text appears once the device usage has been loaded, which makes it the sign that
        // the profile is complete.
        waitLong([&] { return showsText(profile, QStringLiteral("0 / 3  devices")); });
        shoot("profile-" + theme);
        auto *scroll = qobject_cast<QScrollArea *>(profile->body());
        ASSERT_NE(scroll, nullptr);
        // The rows at the bottom do not fit in the first picture, so the page is scrolled to its
        // end for a second one.
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        shoot("profile-rows-" + theme);

        clearWindow();
        diagnostics::runDetached(store::runChangePasswordDialog(window.get()));
        auto *password = qobject_cast<store::ChangePasswordDialog *>(awaitDialog()->body());
        password->currentField().input->setText(QStringLiteral("wrong-password"));
        password->newField().input->setText(QStringLiteral("abc"));
        // Three characters and an empty confirmation are refused by the dialog itself, so nothing
        // is sent and the picture can be taken without waiting.
        password->submitPasswordChange();
        shoot("change-password-invalid-" + theme);
        password->newField().input->setText(QStringLiteral("new-password"));
        password->confirmField().input->setText(QStringLiteral("new-password"));
        password->submitPasswordChange();
        // Now the form is valid and the request goes out; the fake refuses the wrong current
        // password, and the picture shows the dialog with that error.
        waitLong([&] { return !password->loading(); });
        shoot("change-password-" + theme);
        ui::DialogRoute::topmost(window.get())->close();

        store::openDeleteAccountDialog(window.get());
        awaitDialog();
        shoot("delete-account-" + theme);
        ui::DialogRoute::topmost(window.get())->close();

        // The answer is queued before the page exists because the page loads by itself. It serves
        // one request, so each theme queues it again.
        replyOnce("invite.info", {{"c", 0}, {"d", {{"count", 5}, {"commission", 128.5}, {"codes", {"SOLV2025"}}}}});
        auto *invite = show(new store::InvitePageNew);
        waitLong([&] { return !invite->state().loading; });
        shoot("invite-" + theme);
        invite->showInviteQrDialog();
        awaitDialog();
        shoot("invite-qr-" + theme);
        ui::DialogRoute::topmost(window.get())->close();

        auto *announcements = show(new store::AnnouncementPage);
        waitLong([&] { return !announcements->state().loading; });
        shoot("announcements-" + theme);
        // The page before has just cached its notices, and a fresh list is shown without asking
        // the panel. The cache must be emptied or the empty answer queued next would never be
        // fetched.
        panel::PanelDataCache::resetInstance();
        replyOnce("notice.list", {{"c", 0}, {"d", {{"items", Json::array()}}}});
        auto *empty = show(new store::AnnouncementPage);
        waitLong([&] { return !empty->state().loading; });
        shoot("announcements-empty-" + theme);
        QApplication::processEvents();
    }
}

} // namespace
} // namespace solvane::test
