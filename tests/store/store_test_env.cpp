/*
 * Builds and takes down the surroundings of a store page test, and gives the tests ways to steer
 * the panel and read the screen. Setup replaces process-wide singletons and teardown puts them
 * back in roughly the reverse order, so one test's state does not reach the next. The panel
 * helpers work on the fake's rules and request log; the widget helpers search the widget tree by
 * type and act on what is visible.
 */
#include "store_test_env.h"

#include "panel/panel_data_cache.h"
#include "settings/settings_service.h"
#include "store/selectable_link_text.h"
#include "store/store_widgets.h"
#include "ui/app_theme.h"
#include "ui/dialog_route.h"
#include "ui/gradient_button.h"
#include "ui/pressable_area.h"

#include <QApplication>

namespace solvane::test {

// The base comes first, since the settings are loaded and the singletons replaced on top of what
// it prepares. The window is shown at once, so pages hosted later appear without another call.
void StoreEnvironment::SetUp()
{
    PanelEnvironment::SetUp();
    runTask(settings::SettingsService::instance().loadSettings());
    ui::CurrentTheme::instance().reset();
    panel::PanelDataCache::resetInstance();
    platform::UrlLauncher::setInstance(&launcher);
    commands = std::make_unique<FakeSystemCommands>();
    window = std::make_unique<QWidget>();
    window->resize(900, 760);
    window->show();
}

void StoreEnvironment::TearDown()
{
    // Deferred deletions of the pages' old bodies and closed dialogs, before their window goes.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    window.reset();
    // Destroying the window can itself post deferred deletions, and these should run while the
    // launcher and the singletons are still in place.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    commands.reset();
    platform::UrlLauncher::setInstance(nullptr);
    panel::PanelDataCache::resetInstance();
    ui::CurrentTheme::instance().reset();
    PanelEnvironment::TearDown();
}

QList<util::Json> StoreEnvironment::paramsOf(const char *action)
{
    QList<util::Json> found;
    for (const util::Json &request : panel.requests(QStringLiteral("/api/v2/query")))
        if (request["action"] == action)
            found << request["envelope"]["p"];
    return found;
}

// The trailing true puts the rule ahead of those already there, so it wins over a standing answer
// for the same action. After one use it no longer applies.
void StoreEnvironment::replyOnce(const char *action, util::Json reply)
{
    panel.addRule({{"match", {{"path", "/api/v2/query"}, {"action", action}}}, {"reply", std::move(reply)}, {"times", 1}},
                  true);
}

// A dialog that is on its way out does not count, so a test that closed one and expects another
// does not get the old one. The result is null if no dialog was ever found.
ui::DialogRoute *StoreEnvironment::awaitDialog()
{
    ui::DialogRoute *route = nullptr;
    waitUntil([&] {
        route = ui::DialogRoute::topmost(window.get());
        return route && !route->isClosing();
    });
    return route;
}

QStringList StoreEnvironment::visibleTexts(const QWidget *widget)
{
    QStringList texts;
    for (const QWidget *child : widget->findChildren<QWidget *>()) {
        // Asks whether the widget would show if its window did, so a hidden page in between hides
        // its texts too.
        if (!child->isVisibleTo(widget->window()))
            continue;
        // Each widget gives at most one text, from the first type that fits; other types are
        // passed over.
        if (const auto *label = qobject_cast<const QLabel *>(child))
            texts << label->text();
        else if (const auto *chip = qobject_cast<const store::Chip *>(child))
            texts << chip->text();
        else if (const auto *text = qobject_cast<const store::ElidedText *>(child))
            texts << text->text();
        else if (const auto *button = qobject_cast<const ui::GradientButton *>(child))
            texts << button->label();
        else if (const auto *link = qobject_cast<const store::SelectableLinkText *>(child))
            texts << link->toPlainText();
    }
    return texts;
}

bool StoreEnvironment::showsText(const QWidget *widget, const QString &text)
{
    return visibleTexts(widget).contains(text);
}

// Activates the first match that is visible and interactive, without any mouse events. A disabled
// or hidden match does not end the search; false means that nothing could be tapped.
bool StoreEnvironment::tap(QWidget *within, const QString &name)
{
    for (auto *area : within->findChildren<ui::PressableArea *>()) {
        const auto *button = qobject_cast<ui::GradientButton *>(area);
        const bool matches = area->options().semanticLabel == name || (button && button->label() == name) ||
                             area->accessibleName() == name ||
                             (area->parentWidget() && area->parentWidget()->accessibleName() == name);
        if (matches && area->isVisibleTo(within->window()) && area->isInteractive()) {
            area->activate();
            return true;
        }
    }
    return false;
}

} // namespace solvane::test
