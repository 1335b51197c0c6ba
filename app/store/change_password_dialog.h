#pragma once

#include "ui/dialog_frame.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QStackedWidget;

namespace solvane::ui {
class GradientButton;
class PressableArea;
}

namespace solvane::store {

// One password input of the dialog: label, masked field with its eye button,
// and the message of its last check.
struct PasswordField {
    QLineEdit *input = nullptr;
    ui::PressableArea *eye = nullptr;
    QLabel *message = nullptr;
};

// Changes the account password: the current one, the new one twice. The
// fields are checked only when Confirm is pressed; while the change is sent,
// Confirm shows a spinner and takes no taps. Closes with true after a change.
class ChangePasswordDialog : public ui::DialogFrame {
    Q_OBJECT
public:
    // Sends the change (current password, new password); fails with the panel's error.
    using Submit = std::function<QCoro::Task<>(QString, QString)>;

    static constexpr int kMinPasswordLength = 6;

    explicit ChangePasswordDialog(Submit onSubmit, QWidget *parent = nullptr);

    // Each gives the message to show under its field, or none.
    std::optional<QString> validateCurrentPassword(const QString &text) const;
    std::optional<QString> validateNewPassword(const QString &text) const;
    std::optional<QString> validateConfirmPassword(const QString &text) const;

    // The Confirm action.
    void submitPasswordChange();

    bool loading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    const PasswordField &currentField() const { return m_current; }
    const PasswordField &newField() const { return m_new; }
    const PasswordField &confirmField() const { return m_confirm; }
    ui::GradientButton *confirmButton() const { return m_confirmButton; }
    ui::GradientButton *cancelButton() const { return m_cancelButton; }
    QLabel *errorText() const { return m_errorText; }

    QSize sizeHint() const override;

private:
    QCoro::Task<> submit();
    bool validate();
    void showState();
    void applyColors();

    Submit m_onSubmit;
    bool m_loading = false;
    std::optional<QString> m_error;
    PasswordField m_current;
    PasswordField m_new;
    PasswordField m_confirm;
    QWidget *m_errorBox;
    QLabel *m_errorText;
    QLabel *m_title;
    QStackedWidget *m_confirmFace;
    ui::GradientButton *m_confirmButton;
    ui::GradientButton *m_cancelButton;
};

// Opens the dialog over context's window, sending with the panel's
// `user.change_pwd`; a change ends with the "Success" toast.
QCoro::Task<> runChangePasswordDialog(QWidget *context);

} // namespace solvane::store
