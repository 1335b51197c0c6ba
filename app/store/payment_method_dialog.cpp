/*
 * Lays out the dialog that asks for a payment method when the balance is too low: a warning badge
 * and heading, three amounts, one tappable row per method and a cancel button. Everything is built
 * once in the constructor from the given figures and methods, and nothing is kept in fields. A tap
 * on a method or on cancel ends in choose, which closes the surrounding dialog route with the
 * result.
 */
#include "store/payment_method_dialog.h"

#include "store/plan_pricing.h"
#include "store/store_widgets.h"
#include "ui/app_theme.h"
#include "ui/circle_badge.h"
#include "ui/dialog_route.h"
#include "ui/gradient_button.h"
#include "ui/pressable_area.h"
#include "ui/theme_access.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace solvane::store {
namespace {

constexpr int kPaymentMethodDialogDialogWidth = 400;
constexpr int kPaymentMethodDialogIconSize = 26;

QString money(qint64 cents) { return QStringLiteral("¥") + formatAmount(cents); }

// The stretch pushes the amount to the right edge. Only the highlighted row, the amount due, gets
// the larger type and the primary colour.
QLayout *figureRow(const QString &label, const QString &amount, bool highlighted)
{
    auto *row = new QHBoxLayout;
    QLabel *name = plainLabel(label, 14);
    setLabelColor(name, ui::appPalette().textSecondaryColor());
    QLabel *value = plainLabel(amount, highlighted ? 18 : 14, highlighted ? 700 : 600);
    setLabelColor(value, highlighted ? ui::appColorScheme().primary : ui::appPalette().textPrimaryColor());
    row->addWidget(name);
    row->addStretch(1);
    row->addWidget(value);
    return row;
}

QWidget *methodRow(const PaymentMethod &method, std::function<void()> onTap)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 10, 12, 10);
    QLabel *icon = plainLabel(QStringLiteral("¥"), 16, 700);
    setLabelColor(icon, ui::appColorScheme().primary);
    QLabel *name = plainLabel(method.name, 15, 600);
    setLabelColor(name, ui::appPalette().textPrimaryColor());
    QLabel *chevron = plainLabel(QStringLiteral("›"), 18);
    setLabelColor(chevron, ui::appPalette().textSecondaryColor());
    layout->addWidget(icon);
    layout->addWidget(name, 1);
    layout->addWidget(chevron);
    ui::PressableArea::Options options;
    options.onTap = std::move(onTap);
    options.semanticLabel = method.name;
    options.borderRadius = 12;
    return new ui::PressableArea(row, options);
}

} // namespace

PaymentMethodDialog::PaymentMethodDialog(const Figures &figures, const QList<PaymentMethod> &methods, QWidget *parent)
    : DialogFrame(new QWidget, parent)
{
    const auto &palette = ui::appPalette();
    // child() is the empty widget handed to DialogFrame above; its layout carries the whole
    // content.
    auto *column = new QVBoxLayout(child());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto *badge = new ui::CircleBadge(ui::AppIcon::warning, kPaymentMethodDialogIconSize);
    const ui::AppColors colors = ui::appColors();
    badge->setLook({colors.warningBackground, colors.warningBorder, colors.warningColor});
    column->addWidget(badge, 0, Qt::AlignHCenter);
    QLabel *heading = plainLabel(QStringLiteral("余额不足"), 20, 700);
    heading->setAlignment(Qt::AlignCenter);
    setLabelColor(heading, palette.textPrimaryColor());
    column->addWidget(heading);

    // A balance that is not loaded shows as "¥0.00", while an amount due that is unknown shows as
    // "--" through yuanAmount.
    column->addLayout(figureRow(QStringLiteral("当前余额"), money(figures.balanceCents.value_or(0)), false));
    column->addLayout(figureRow(QStringLiteral("订单金额"), money(figures.priceCents), false));
    column->addLayout(figureRow(QStringLiteral("还需支付"), yuanAmount(figures.dueCents), true));

    QLabel *prompt = plainLabel(QStringLiteral("请选择支付方式："), 14, 600);
    setLabelColor(prompt, palette.textPrimaryColor());
    column->addWidget(prompt);
    if (methods.isEmpty()) {
        QLabel *none = plainLabel(QStringLiteral("暂无可用支付方式"), 14);
        none->setAlignment(Qt::AlignCenter);
        setLabelColor(none, palette.textSecondaryColor());
        column->addWidget(none);
    }
    for (const PaymentMethod &method : methods) {
        // Copied for the lambda, because the list belongs to the caller and may be gone by the
        // time of the tap.
        const qint64 id = method.id;
        column->addWidget(methodRow(method, [this, id] { choose(id); }));
    }
    // An invalid QVariant means no choice, which stays distinct from a method with id 0.
    column->addWidget(new ui::GradientButton(QStringLiteral("取消"), [this] { choose(QVariant()); },
                                                ui::GradientButton::Options{false, false}));
}

// The height is measured at the same fixed width, so both uses of the constant must change
// together.
QSize PaymentMethodDialog::sizeHint() const { return {kPaymentMethodDialogDialogWidth, heightForWidth(kPaymentMethodDialogDialogWidth)}; }

void PaymentMethodDialog::choose(const QVariant &result)
{
    // Outside a dialog route there is nothing to close, and the tap has no effect.
    if (ui::DialogRoute *route = ui::DialogRoute::enclosing(this))
        route->close(result);
}

} // namespace solvane::store
