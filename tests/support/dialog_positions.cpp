/*
 * Finds where a confirmation dialog puts its confirm button by laying out the real dialog in a
 * throwaway window of the given size. The sign-in variant only supplies its texts to the general
 * one.
 */
#include "support/dialog_positions.h"

#include "support/test_env.h"

#include "ui/dialogs.h"
#include "ui/gradient_button.h"

#include <QWidget>

using namespace std::chrono_literals;

namespace solvane::test {

QPoint loginLinkConfirmButtonInWindow(QSize windowSize)
{
    return confirmButtonInWindow(windowSize, QStringLiteral("确认登录"), QStringLiteral("是否使用此登录链接登录？"));
}

QPoint confirmButtonInWindow(QSize windowSize, const QString &title, const QString &text)
{
    QWidget window;
    window.resize(windowSize);
    window.show();
    ui::DialogRoute *route =
        ui::ConfirmDialog::show(&window, {title, text, QStringLiteral("确认"), QStringLiteral("取消")});
    auto *dialog = qobject_cast<ui::ConfirmDialog *>(route->body());
    // The dialog's entrance settles before its button has its place.
    waitUntil([] { return false; }, 300ms);
    const QWidget *button = dialog->confirmButton();
    // The button's centre in window coordinates, so a click there lands well inside it.
    return button->mapTo(&window, button->rect().center());
}

} // namespace solvane::test
