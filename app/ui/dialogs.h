#pragma once

#include "ui/dialog_frame.h"
#include "ui/dialog_route.h"

#include <QString>

class QLabel;

namespace solvane::ui {

class CircleBadge;
class GradientButton;

// Asks the user to confirm a destructive step: a warning badge, the title, the
// message, and cancel / confirm buttons that close the route with false / true.
class ConfirmDialog : public DialogFrame {
    Q_OBJECT
public:
    struct Texts {
        QString title;
        QString message;
        QString confirmText;
        QString cancelText;
    };

    explicit ConfirmDialog(const Texts &texts, QWidget *parent = nullptr);

    // Opens the dialog over context's window; the route's closed() carries
    // true, false, or no result when dismissed.
    static DialogRoute *show(QWidget *context, const Texts &texts);

    GradientButton *confirmButton() const { return m_confirm; }
    GradientButton *cancelButton() const { return m_cancel; }

    QSize sizeHint() const override;

Q_SIGNALS:
    void answered(bool confirmed);

private:
    void answer(bool confirmed);
    void applyColors();

    CircleBadge *m_badge;
    QLabel *m_title;
    QLabel *m_message;
    GradientButton *m_confirm;
    GradientButton *m_cancel;
};

// Tells the user to wait: a spinner badge above a message, no buttons.
class LoadingDialog : public DialogFrame {
    Q_OBJECT
public:
    explicit LoadingDialog(const QString &message, QWidget *parent = nullptr);

    // Opens the dialog over context's window; a tap outside does not close it.
    static DialogRoute *show(QWidget *context, const QString &message);

    CircleBadge *badge() const { return m_badge; }
    QSize sizeHint() const override;

private:
    void applyColors();

    CircleBadge *m_badge;
    QLabel *m_message;
};

} // namespace solvane::ui
