#include "store/order_card_actions.h"

#include "ui/app_theme.h"
#include "ui/pressable_area.h"
#include "ui/theme_access.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>

namespace solvane::store {
namespace {

constexpr int kActionLabelSize = 13;
constexpr qreal kPillRadius = OrderCardActions::kButtonHeight / 2.0;

// One pill of the row: the gradient "去支付" or the outlined "取消订单".
class OrderActionButton : public ui::PressableArea {
public:
    OrderActionButton(const QString &label, const QString &accessibleName, bool primary, std::function<void()> onTap)
        : PressableArea(nullptr, Options{std::move(onTap), accessibleName, kPillRadius, 0, true})
        , m_label(label)
        , m_primary(primary)
    {
        setFixedSize(OrderCardActions::kButtonWidth, OrderCardActions::kButtonHeight);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const auto &palette = ui::appPalette();
        if (m_primary) {
            const ui::ColorScheme scheme = ui::appColorScheme();
            QLinearGradient gradient(pill.topLeft(), pill.topRight());
            gradient.setColorAt(0, scheme.primary);
            gradient.setColorAt(1, scheme.tertiary);
            painter.setPen(Qt::NoPen);
            painter.setBrush(gradient);
        } else {
            painter.setPen(QPen(palette.paletteBorderColor(), 1));
            painter.setBrush(Qt::NoBrush);
        }
        painter.drawRoundedRect(pill, kPillRadius, kPillRadius);
        painter.setPen(m_primary ? QColor(Qt::white) : palette.textSecondaryColor());
        painter.setFont(ui::appFont(kActionLabelSize, 700));
        painter.drawText(rect(), Qt::AlignCenter, m_label);
        paintFeedback(painter);
    }

private:
    QString m_label;
    bool m_primary;
};

} // namespace

OrderCardActions::OrderCardActions(bool withCancel, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kButtonGap);
    row->addStretch(1);
    if (withCancel) {
        m_cancel = new OrderActionButton(QStringLiteral("取消订单"), QStringLiteral("Cancel order"), false,
                                         [this] { Q_EMIT cancelClicked(); });
        row->addWidget(m_cancel);
    }
    m_pay = new OrderActionButton(QStringLiteral("去支付"), QStringLiteral("Pay order"), true,
                                  [this] { Q_EMIT payClicked(); });
    row->addWidget(m_pay);
    for (QWidget *button : {static_cast<QWidget *>(m_cancel), static_cast<QWidget *>(m_pay)}) {
        if (button)
            button->installEventFilter(this);
    }
}

int OrderCardActions::rowWidth(bool withCancel) { return withCancel ? 2 * kButtonWidth + kButtonGap : kButtonWidth; }

QSize OrderCardActions::sizeHint() const { return {rowWidth(m_cancel != nullptr), kButtonHeight}; }

bool OrderCardActions::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn)
        Q_EMIT focused();
    return QWidget::eventFilter(watched, event);
}

} // namespace solvane::store
