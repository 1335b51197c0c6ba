/*
 * Builds one plan as a tappable card: name and traffic chip on top, the feature summary in the
 * middle, price and a buy label at the bottom. The constructor makes everything once from the plan
 * it is given, with texts and figures worked out by the plan pricing functions. The highlighted
 * variant swaps the colours to white on a gradient. A click on the card and a direct call to
 * activate take the same path to the stored callback.
 */
#include "store/plan_store_card.h"

#include "l10n/app_locale.h"
#include "store/plan_pricing.h"
#include "store/store_widgets.h"
#include "ui/app_theme.h"
#include "ui/glass_card.h"
#include "ui/theme_access.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace solvane::store {
namespace {

constexpr int kCardPadding = 20;
constexpr int kCardRadius = 20;
constexpr int kSummaryLines = 2;

// A plain label without a tap handler of its own; the card around it takes the click. The two
// variants reverse the colours: white on primary, or primary on white.
QLabel *buyNowLabel(bool highlighted)
{
    QLabel *label = plainLabel(l10n::appL10n().buyNow(), 14, 700);
    label->setAlignment(Qt::AlignCenter);
    label->setContentsMargins(18, 8, 18, 8);
    const QColor primary = ui::appColorScheme().primary;
    setLabelColor(label, highlighted ? primary : QColor(Qt::white));
    // Without this Qt would not paint the palette's Window colour set below.
    label->setAutoFillBackground(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, highlighted ? QColor(Qt::white) : primary);
    label->setPalette(palette);
    return label;
}

} // namespace

PlanStoreCard::PlanStoreCard(const panel::Plan &plan, bool highlighted, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent)
    , m_onTap(std::move(onTap))
{
    const auto &palette = ui::appPalette();
    const QColor strong = highlighted ? QColor(Qt::white) : palette.textPrimaryColor();
    const QColor soft = highlighted ? QColor(255, 255, 255, 210) : palette.textSecondaryColor();

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto *top = new QHBoxLayout;
    QLabel *name = plainLabel(plan.name, 20, 700);
    setLabelColor(name, strong);
    top->addWidget(name, 1);
    // A plan with no positive traffic figure gets no chip rather than "0 GB".
    if (plan.transferEnable > 0)
        top->addWidget(new Chip(formatTrafficGB(plan.transferEnable), highlighted ? QColor(Qt::white)
                                                                                  : ui::appColorScheme().primary,
                                0.18, false));
    column->addLayout(top);

    auto *summary = new ElidedText(planFeatureSummary(plan, l10n::appL10n()), 13, kSummaryLines);
    summary->setColor(soft);
    column->addWidget(summary);

    auto *bottom = new QHBoxLayout;
    // A plan without any price reads "¥0" and "/月" here.
    const LowestPrice lowest = lowestPlanPrice(plan);
    QLabel *price = plainLabel(QStringLiteral("¥") + formatPlanPrice(lowest.cents), 28, 800);
    setLabelColor(price, highlighted ? strong : ui::appColorScheme().primary);
    QLabel *per = plainLabel(QLatin1Char('/') + lowest.period, 14);
    setLabelColor(per, soft);
    bottom->addWidget(price, 0, Qt::AlignBottom);
    bottom->addWidget(per, 0, Qt::AlignBottom);
    bottom->addStretch(1);
    bottom->addWidget(buyNowLabel(highlighted), 0, Qt::AlignVCenter);
    column->addLayout(bottom);

    ui::GlassCard::Options options;
    options.padding = QMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
    options.borderRadius = kCardRadius;
    options.onTap = [this] { activate(); };
    // The decoration carries its own corner radius, which has to match the one in the options.
    if (highlighted)
        options.decoration =
            ui::BoxDecoration{std::nullopt, ui::appColors().primaryGradient, std::nullopt, 0, kCardRadius};
    auto *card = new ui::GlassCard(body, options);
    card->setAccessibleName(plan.name);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card);
}

void PlanStoreCard::activate()
{
    // An empty callback makes the tap do nothing; calling it would throw std::bad_function_call.
    if (m_onTap)
        m_onTap();
}

} // namespace solvane::store
