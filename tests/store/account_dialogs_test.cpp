// The password and delete-account dialogs against the fake panel.
#include "store_test_env.h"

#include "diagnostics/error_hooks.h"
#include "l10n/app_locale.h"
#include "store/change_password_dialog.h"
#include "store/delete_account_dialog.h"
#include "ui/dialog_route.h"
#include "ui/gradient_button.h"
#include "ui/toast.h"

#include <QLineEdit>
#include <QPointer>
#include <QStackedWidget>

namespace solvane::test {
namespace {

using util::Json;

class AccountDialogsTest : public StoreEnvironment {
protected:
    store::ChangePasswordDialog *openPasswordDialog()
    {
        // The dialog's coroutine finishes only when the dialog closes, so it is started without
        // waiting for it and the open dialog is picked up from its route. The result is null if no
        // route came or its body is of another type.
        diagnostics::runDetached(store::runChangePasswordDialog(window.get()));
        ui::DialogRoute *route = awaitDialog();
        return route ? qobject_cast<store::ChangePasswordDialog *>(route->body()) : nullptr;
    }

    static void fill(store::ChangePasswordDialog *dialog, const QString &current, const QString &next,
                     const QString &confirm)
    {
        dialog->currentField().input->setText(current);
        dialog->newField().input->setText(next);
        dialog->confirmField().input->setText(confirm);
    }

    // A hidden message reads as empty, so a test can compare one string for both text and
    // visibility. Visibility is asked relative to the window, which works even while the window
    // itself is not on the screen.
    static QString messageOf(const store::PasswordField &field)
    {
        return field.message->isVisibleTo(field.message->window()) ? field.message->text() : QString();
    }

    // Toasts are collected only from this call on, so it has to come before the action under test.
    // The window is the connection's context, which ends the connection when the window goes.
    void recordToasts()
    {
        QObject::connect(&ui::ToastMessenger::of(window.get()), &ui::ToastMessenger::toastShown, window.get(),
                         [this](const QString &text) { m_toasts << text; });
    }

    QStringList m_toasts;
};

TEST_F(AccountDialogsTest, ValidatesOnlyOnConfirm)
{
    store::ChangePasswordDialog *dialog = openPasswordDialog();
    ASSERT_NE(dialog, nullptr);
    const auto &texts = l10n::appL10n();
    const QString enter = texts.pleaseEnterPassword();
    const QString shortText = texts.passwordTooShort();
    const QString mismatch = texts.passwordsDoNotMatch();
    // A row whose three expected messages are all empty is a valid form, and only such a row may
    // send a request.
    struct Case {
        const char *label;
        QString current, next, confirm;
        QString currentMessage, newMessage, confirmMessage;
    };
    // "😀" is two UTF-16 code units: "abc😀" counts as five, "abcd😀" as six.
    const Case cases[] = {
        {"all empty", "", "", "", enter, enter, enter},
        {"five characters", "old", "abcde", "abcde", "", shortText, ""},
        {"six characters", "old", "abcdef", "abcdeF", "", "", mismatch},
        {"case differs", "old", "Secret1", "secret1", "", "", mismatch},
        {"surrogate pair counts twice", "old", "abc😀", "abc😀", "", shortText, ""},
        {"blanks are characters", " ", "      ", "      ", "", "", ""},
    };
    // Nothing is checked while typing.
    fill(dialog, "", "abc", "abd");
    // The text just filled in breaks every rule at once: the current password is empty, the new
    // one has three characters and the confirmation differs. A check made while typing would
    // therefore show here.
    EXPECT_FALSE(dialog->currentField().message->isVisibleTo(dialog));
    EXPECT_FALSE(dialog->newField().message->isVisibleTo(dialog));
    EXPECT_FALSE(dialog->confirmField().message->isVisibleTo(dialog));
    int sent = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        fill(dialog, c.current, c.next, c.confirm);
        const bool valid = c.currentMessage.isEmpty() && c.newMessage.isEmpty() && c.confirmMessage.isEmpty();
        // The panel's refusal keeps the dialog open after a valid row, so the same dialog can
        // serve a row that follows.
        if (valid)
            replyOnce("user.change_pwd", {{"c", 400}, {"m", "旧密码错误"}});
        dialog->submitPasswordChange();
        EXPECT_EQ(messageOf(dialog->currentField()).toStdString(), c.currentMessage.toStdString());
        EXPECT_EQ(messageOf(dialog->newField()).toStdString(), c.newMessage.toStdString());
        EXPECT_EQ(messageOf(dialog->confirmField()).toStdString(), c.confirmMessage.toStdString());
        if (valid) {
            ++sent;
            ASSERT_TRUE(waitUntil([&] { return !dialog->loading(); }));
        }
        // Requests add up over the rows, so this compares totals: the count stays 0 through the
        // first five rows and becomes 1 with the row of blanks.
        EXPECT_EQ(paramsOf("user.change_pwd").size(), sent);
    }
}

TEST_F(AccountDialogsTest, AWrongPasswordKeepsTheDialogAndTheRightOneClosesIt)
{
    recordToasts();
    store::ChangePasswordDialog *dialog = openPasswordDialog();
    ASSERT_NE(dialog, nullptr);
    // The pointer turns null when the dialog is deleted, which lets the test ask about the dialog
    // after it has closed without touching freed memory.
    QPointer<store::ChangePasswordDialog> alive(dialog);
    fill(dialog, "wrong-password", "new-password", "new-password");
    // The capture starts before the first password is sent and stays in place to the end of the
    // test, so the log checks below cover the refused, the accepted and the repeated change.
    LogCapture log;
    dialog->submitPasswordChange();
    // Loading is already set when submitPasswordChange() returns, before the event loop runs
    // again; the second press below depends on that.
    EXPECT_TRUE(dialog->loading());
    // While sending, Confirm takes no taps: a second press sends nothing more.
    dialog->submitPasswordChange();
    ASSERT_TRUE(waitUntil([&] { return !dialog->loading(); }));
    ASSERT_TRUE(alive);
    // This dialog shows the panel's refusal with its exception name and code, unlike the plain
    // "Exception: " prefix, which is stripped.
    EXPECT_EQ(dialog->error().value_or("").toStdString(), "EncryptedHttpException(400): 旧密码错误");
    EXPECT_TRUE(dialog->errorText()->isVisibleTo(dialog));
    EXPECT_EQ(dialog->newField().input->text().toStdString(), "new-password") << "the fields stay as typed";
    EXPECT_EQ(paramsOf("user.change_pwd").size(), 1);

    fill(dialog, "old-password", "new-password", "new-password");
    dialog->submitPasswordChange();
    // The dialog may be deleted at any moment from here on, so the wait looks at the recorded
    // toasts and not at the dialog.
    ASSERT_TRUE(waitUntil([&] { return m_toasts.contains(l10n::appL10n().success()); }));
    EXPECT_FALSE(alive) << "closed with true";
    const QList<Json> sent = paramsOf("user.change_pwd");
    ASSERT_EQ(sent.size(), 2);
    // The whole object is compared, so the confirmation must stay on the client: only the old and
    // the new password are sent.
    EXPECT_EQ(sent[1], (Json{{"old_password", "old-password"}, {"new_password", "new-password"}}));
    // The fake now holds the new password: the old one is refused.
    store::ChangePasswordDialog *again = openPasswordDialog();
    ASSERT_NE(again, nullptr);
    fill(again, "old-password", "another-one", "another-one");
    again->submitPasswordChange();
    ASSERT_TRUE(waitUntil([&] { return !again->loading(); }));
    EXPECT_EQ(again->error().value_or("").toStdString(), "EncryptedHttpException(400): 旧密码错误");
    // Passwords never reach the log.
    for (const QString &line : log.lines())
        EXPECT_FALSE(line.contains("password") && line.contains("new-")) << line.toStdString();
    // Looks for the value over the whole log, while the loop looks for its parts within one line.
    // Joining with a line break keeps the end of one line and the start of the next from forming a
    // match.
    EXPECT_FALSE(log.lines().join('\n').contains(QStringLiteral("new-password")));

    // Cancel after a failure closes without a toast.
    const int toastsBefore = int(m_toasts.size());
    again->cancelButton()->activate();
    EXPECT_TRUE(waitUntil([&] { return ui::DialogRoute::topmost(window.get()) == nullptr; }));
    EXPECT_EQ(m_toasts.size(), toastsBefore);
}

TEST_F(AccountDialogsTest, ErrorsLoseTheirExceptionPrefix)
{
    // The dialog takes the sending function as an argument, so no panel is involved here. The
    // co_return after the throw is never reached, but it makes the lambda a coroutine, and the
    // exception then arrives through the awaited task instead of leaving the call itself.
    auto *dialog = host(new store::ChangePasswordDialog(
        [](QString, QString) -> QCoro::Task<> { throw std::runtime_error("Exception: network down, Exception: again"); co_return; }));
    fill(dialog, "a", "abcdef", "abcdef");
    dialog->submitPasswordChange();
    ASSERT_TRUE(waitUntil([&] { return !dialog->loading(); }));
    // The prefix goes wherever it stands, not just at the start: "Exception: network down,
    // Exception: again" loses both.
    EXPECT_EQ(dialog->error().value_or("").toStdString(), "network down, again");
}

TEST_F(AccountDialogsTest, DeletingTheAccountSendsNothing)
{
    recordToasts();
    // Requests made while the environment was set up would spoil the count of zero below.
    panel.clearRequests();
    store::openDeleteAccountDialog(window.get());
    ui::DialogRoute *route = awaitDialog();
    ASSERT_NE(route, nullptr);
    auto *dialog = qobject_cast<store::DeleteAccountDialog *>(route->body());
    ASSERT_NE(dialog, nullptr);
    const auto &texts = l10n::appL10n();
    EXPECT_TRUE(showsText(dialog, texts.deleteAccountConfirm()));
    EXPECT_TRUE(showsText(dialog, texts.deleteAccountWarning()));
    dialog->confirmButton()->activate();
    ASSERT_TRUE(waitUntil([&] { return !m_toasts.isEmpty(); }));
    // Comparing the whole list also proves that confirming showed one toast and no more.
    EXPECT_EQ(m_toasts, QStringList{"Please contact support to delete your account"});
    EXPECT_EQ(panel.requests(QStringLiteral("/api/v2/query")).size(), 0u);

    // Cancel shows nothing.
    store::openDeleteAccountDialog(window.get());
    route = awaitDialog();
    ASSERT_NE(route, nullptr);
    qobject_cast<store::DeleteAccountDialog *>(route->body())->cancelButton()->activate();
    EXPECT_TRUE(waitUntil([&] { return ui::DialogRoute::topmost(window.get()) == nullptr; }));
    // The one toast is still the one from confirming in the first half.
    EXPECT_EQ(m_toasts.size(), 1);
}

} // namespace
} // namespace solvane::test
