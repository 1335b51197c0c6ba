#pragma once

#include <QWidget>

namespace solvane::ui {
class PressableArea;
}

namespace solvane::store {

// The action row of a payable order card: "取消订单" (when the account may
// cancel) and "去支付", real buttons over the painted card, so that the keyboard
// reaches them (Tab, then Space or Enter) and assistive technology announces
// them as "Cancel order" and "Pay order".
class OrderCardActions : public QWidget {
    Q_OBJECT
public:
    static constexpr int kButtonHeight = 34;
    static constexpr int kButtonWidth = 104;
    static constexpr int kButtonGap = 10;

    explicit OrderCardActions(bool withCancel, QWidget *parent = nullptr);

    // The row's width: one button, or two with the gap between them.
    static int rowWidth(bool withCancel);

    ui::PressableArea *payButton() const { return m_pay; }
    ui::PressableArea *cancelButton() const { return m_cancel; } // none when cancelling is not allowed

    QSize sizeHint() const override;

Q_SIGNALS:
    void payClicked();
    void cancelClicked();
    // A button took the keyboard focus: its card should be scrolled into view.
    void focused();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ui::PressableArea *m_pay = nullptr;
    ui::PressableArea *m_cancel = nullptr;
};

} // namespace solvane::store
