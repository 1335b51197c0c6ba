#pragma once

#include "ui/dialog_frame.h"

namespace solvane::ui {
class DialogRoute;
class GradientButton;
}

namespace solvane::store {

// Asks whether to delete the account. Nothing is sent: Confirm closes the
// dialog with true and the user is sent to support.
class DeleteAccountDialog : public ui::DialogFrame {
    Q_OBJECT
public:
    explicit DeleteAccountDialog(QWidget *parent = nullptr);

    ui::GradientButton *confirmButton() const { return m_confirm; }
    ui::GradientButton *cancelButton() const { return m_cancel; }
    QSize sizeHint() const override;

private:
    ui::GradientButton *m_confirm;
    ui::GradientButton *m_cancel;
};

// The support hint of Confirm, the same English sentence in every language.
inline constexpr const char *kContactSupportToDelete = "Please contact support to delete your account";

// Opens the dialog over context's window; Confirm shows the warning toast.
ui::DialogRoute *openDeleteAccountDialog(QWidget *context);

} // namespace solvane::store
