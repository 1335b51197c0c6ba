#pragma once

#include "ui/app_icons.h"
#include "ui/dialog_frame.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <qcoro/qcorotask.h>

namespace solvane::store {

// One button of a message dialog: closes the dialog with result.
struct DialogButton {
    QString label;
    QVariant result;
    bool primary = true;
};

struct MessageDialogContent {
    ui::AppIcon icon = ui::AppIcon::info;
    QString title;
    QString message;
    QString detail; // a payment link in a small box, selectable and with a copy button
    QList<DialogButton> buttons;
};

// The store's result and payment dialogs: a badge, a title, a message, an
// optional detail box and a row of buttons. A tap outside closes it without a result.
class MessageDialog : public ui::DialogFrame {
    Q_OBJECT
public:
    explicit MessageDialog(const MessageDialogContent &content, QWidget *parent = nullptr);
    QSize sizeHint() const override;
};

// Shows the dialog over context's window and waits for the button's result
// (invalid when closed another way).
QCoro::Task<QVariant> showMessageDialog(QWidget *context, MessageDialogContent content);

// "支付成功，套餐已生效" with the translated "Confirm".
QCoro::Task<> showPaymentSuccessDialog(QWidget *context);
// "完成支付" with the link the order history could or could not open; true
// when the user says "我已支付".
QCoro::Task<bool> showOrderPaymentDialog(QWidget *context, QString url, bool couldNotOpen);

} // namespace solvane::store
