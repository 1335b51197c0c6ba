/*
 * Sets up the clock, services and window that a login page test needs, takes them down in reverse,
 * and drives the page through the object names of its widgets. SetUp installs the manual clock
 * before anything that may read it. openPage has to run before the lookups and type, because they
 * all go through the current page. advanceUntil alternates short real waits, for replies on their
 * way, with steps of the manual clock, for timers.
 */
#include "login_test_env.h"

#include "panel/airport_service.h"
#include "settings/settings_service.h"
#include "ui/app_theme.h"

#include <QApplication>
#include <QDateTime>

#include <unistd.h>

namespace solvane::test {

void LoginEnvironment::SetUp()
{
    // The web view's helper process refuses to start as root with its sandbox on.
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Moves the clock by the gap between the present and its own reading, so that it shows the
    // real time before anyone can see it.
    clock.advance(std::chrono::milliseconds(QDateTime::currentMSecsSinceEpoch() - clock.nowMs()));
    platform::Clock::setInstance(&clock);
    AccountEnvironment::SetUp();
    panel::AirportService::resetInstance();
    runTask(settings::SettingsService::instance().loadSettings());
    ui::CurrentTheme::instance().reset();
    window = std::make_unique<QWidget>();
    window->resize(900, 860);
    window->show();
}

void LoginEnvironment::TearDown()
{
    // Deletions asked for with deleteLater run only when their events are delivered. This is done
    // once while the window lives and once more for those its destruction posts.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    window.reset();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    panel::AirportService::resetInstance();
    ui::CurrentTheme::instance().reset();
    AccountEnvironment::TearDown();
    platform::Clock::setInstance(nullptr);
}

account::LoginPage *LoginEnvironment::openPage()
{
    delete page;
    page = new account::LoginPage({[this] { ++successCalls; }, {}}, window.get());
    page->setGeometry(window->rect());
    page->show();
    QApplication::processEvents();
    return page;
}

void LoginEnvironment::setFeatures(const std::function<void(panel::AirportFeatures &)> &change)
{
    // Starts from a default configuration, so features of an earlier call do not carry over.
    panel::AirportConfig config;
    config.airportId = panel::airportService().airportId();
    config.airportName = QStringLiteral("Fake Airport");
    change(config.features);
    panel::airportService().setAirportConfig(config);
}

bool LoginEnvironment::advanceUntil(const std::function<bool()> &pred, std::chrono::milliseconds step,
                                    std::chrono::milliseconds limit)
{
    // With the defaults the loop makes 1201 rounds, at 0, 50 and so on to 60000 ms. The check
    // after it sees the effect of the last step.
    for (auto moved = std::chrono::milliseconds(0); moved <= limit; moved += step) {
        if (waitUntil(pred, std::chrono::milliseconds(100)))
            return true;
        clock.advance(step);
    }
    return pred();
}

QLineEdit *LoginEnvironment::field(const char *name) const
{
    return page->findChild<QLineEdit *>(QString::fromLatin1(name));
}

QAbstractButton *LoginEnvironment::button(const char *name) const
{
    return page->findChild<QAbstractButton *>(QString::fromLatin1(name));
}

QWidget *LoginEnvironment::part(const char *name) const
{
    return page->findChild<QWidget *>(QString::fromLatin1(name));
}

bool LoginEnvironment::shows(const char *name) const
{
    const QWidget *found = part(name);
    // Asks whether the part is hidden within the page, so the answer does not depend on the page
    // itself being on screen.
    return found && found->isVisibleTo(page);
}

void LoginEnvironment::type(const char *name, const QString &text) const
{
    QLineEdit *edit = field(name);
    // insert adds at the cursor, so the old text has to go first.
    edit->clear();
    edit->insert(text);
}

} // namespace solvane::test
