#pragma once

#include "platform/url_launcher.h"
#include "support/fake_system_commands.h"
#include "support/query_test_env.h"

#include "ui/gradient_button.h"

#include <QApplication>
#include <QLabel>
#include <QStringList>
#include <QWidget>

#include <memory>

namespace solvane::ui {
class DialogRoute;
}

namespace solvane::test {

// The store pages against the fake panel: the real query client, a fresh
// settings store and theme, a recording URL launcher, the fake system commands
// (xdg-open) first on PATH, and a shown window to host a page.
class StoreEnvironment : public PanelEnvironment {
protected:
    void SetUp() override;
    void TearDown() override;

    // A page shown in the window, filling it.
    template<typename Page>
    Page *host(Page *page)
    {
        page->setParent(window.get());
        page->setGeometry(window->rect());
        page->show();
        return page;
    }

    // The parameters of every query of an action so far, oldest first.
    QList<util::Json> paramsOf(const char *action);
    // The action's next answer (decrypted form).
    void replyOnce(const char *action, util::Json reply);

    // The dialog open over the window, once one is.
    ui::DialogRoute *awaitDialog();
    // The visible texts of labels and chips under widget, in layout order.
    static QStringList visibleTexts(const QWidget *widget);
    static bool showsText(const QWidget *widget, const QString &text);
    // Taps the pressable area, card or button whose accessible name (or label) is name.
    static bool tap(QWidget *within, const QString &name);

    std::unique_ptr<QWidget> window;
    platform::RecordingUrlLauncher launcher;
    std::unique_ptr<FakeSystemCommands> commands;
};

} // namespace solvane::test
