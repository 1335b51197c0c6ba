/*
 * Turns one SubscriptionPageState into a tree of widgets for the subscription tab.
 * buildSubscriptionContent stacks the blocks and passes each the part of the state it shows; the
 * helpers create widgets without a parent and hand them to a layout or a card. The state, the
 * texts and the theme are read only while building, so any change needs a new build. The one way
 * back to the page is the link in the store header, which carries the onViewAllPlans callback.
 */
#include "store/subscription_content.h"

#include "l10n/app_locale.h"
#include "store/page_body.h"
#include "store/plan_pricing.h"
#include "store/store_widgets.h"
#include "store/subscription_page.h"
#include "ui/app_theme.h"
#include "ui/glass_card.h"
#include "ui/pressable_area.h"
#include "ui/theme_access.h"
#include "ui/usage_bar.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace solvane::store {
namespace {

// An upper limit: planPreview shows fewer cards when fewer plans are held.
constexpr int kPreviewCount = 2;
constexpr int kSubscriptionContentPagePadding = 24;
constexpr int kSubscriptionContentBlockSpacing = 20;
const QColor kSubscriptionContentAmber(0xF5, 0x9E, 0x0B);

QWidget *header(const SubscriptionPageState &state)
{
    const auto &texts = l10n::appL10n();
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    QLabel *title = plainLabel(texts.subscription(), 28, 700);
    setLabelColor(title, ui::appPalette().textPrimaryColor());
    layout->addWidget(title);
    layout->addStretch(1);
    const QColor badge = state.active ? ui::appColors().successColor : ui::appColorScheme().error;
    // The chip's dot, tint and text all take the badge colour, so the state is told by both word
    // and colour.
    layout->addWidget(new Chip(state.active ? texts.active() : texts.expired(), badge, 0.15, true));
    return row;
}

// One amount above its caption. The box sets no width of its own, and the caller shares the row
// out between the figures.
QWidget *figure(const QString &label, double gb)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    QLabel *value = plainLabel(formatTrafficAmountCompact(gb), 18, 700);
    setLabelColor(value, ui::appPalette().textPrimaryColor());
    QLabel *caption = plainLabel(label, 12);
    setLabelColor(caption, ui::appPalette().textSecondaryColor());
    column->addWidget(value);
    column->addWidget(caption);
    return box;
}

QWidget *currentPlanCard(const SubscriptionPageState &state)
{
    const auto &texts = l10n::appL10n();
    const auto &palette = ui::appPalette();
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    QLabel *name = plainLabel(state.planName, 24, 700);
    setLabelColor(name, palette.textPrimaryColor());
    column->addWidget(name);
    auto *expiryRow = new QHBoxLayout;
    // An empty date means the plan does not expire, so the line reads as permanent instead of
    // ending after the colon.
    const QString expiry = state.expiryDate.isEmpty() ? texts.permanent() : state.expiryDate;
    QLabel *expiryLine = plainLabel(texts.expireDate() + QStringLiteral(": ") + expiry, 14);
    setLabelColor(expiryLine, palette.textSecondaryColor());
    expiryRow->addWidget(expiryLine);
    expiryRow->addStretch(1);
    expiryRow->addWidget(new Chip(texts.unlimited(), kSubscriptionContentAmber, 0.15, false));
    column->addLayout(expiryRow);

    auto *figures = new QHBoxLayout;
    figures->addWidget(figure(texts.totalTraffic(), state.totalGb), 1);
    figures->addWidget(figure(texts.used(), state.usedGb), 1);
    // Clamped at zero: 120 used of 100 shows 0 remaining, not -20. The equal stretch of 1 gives
    // the three figures the same share of the row.
    figures->addWidget(figure(texts.remaining(), std::max(0.0, state.totalGb - state.usedGb)), 1);
    column->addLayout(figures);

    // A total of zero would divide by zero, so it counts as 0 percent. With 30 used of 120 this is
    // 25, the text reads 25.0% and the bar gets 0.25. The value is not capped, so use above the
    // total gives more than 100.
    const double usage = state.totalGb > 0 ? state.usedGb / state.totalGb * 100 : 0;
    auto *usageRow = new QHBoxLayout;
    usageRow->addWidget(new ui::UsageBar(usage / 100), 1);
    QLabel *usageText = plainLabel(QString::number(usage, 'f', 1) + QLatin1Char('%'), 13, 600);
    setLabelColor(usageText, palette.textSecondaryColor());
    usageRow->addWidget(usageText);
    column->addLayout(usageRow);
    ui::GlassPanel::Options options;
    options.padding = QMargins(20, 20, 20, 20);
    return new ui::GlassPanel(body, options);
}

QWidget *storeHeader(const std::function<void()> &onViewAllPlans)
{
    const auto &texts = l10n::appL10n();
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    QLabel *title = plainLabel(texts.planStore(), 18, 700);
    setLabelColor(title, ui::appPalette().textPrimaryColor());
    layout->addWidget(title);
    layout->addStretch(1);
    QLabel *link = plainLabel(texts.viewMore() + QStringLiteral("  ›"), 14, 600);
    setLabelColor(link, ui::appColorScheme().primary);
    // The margins lie inside the pressable area, so they enlarge the target around the short text.
    link->setContentsMargins(8, 4, 8, 4);
    ui::PressableArea::Options tap;
    // May be an empty function: SubscriptionPage passes one when the shell gave no callback.
    tap.onTap = onViewAllPlans;
    tap.semanticLabel = QStringLiteral("View all plans");
    layout->addWidget(new ui::PressableArea(link, tap));
    return row;
}

QWidget *priceCard(const panel::Plan &plan, bool highlighted)
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // The highlighted card lies on the primary gradient, so both its texts turn white; on a normal
    // card the price takes the primary colour instead.
    const QColor text = highlighted ? QColor(Qt::white) : ui::appPalette().textPrimaryColor();
    QLabel *name = plainLabel(plan.name, 16, 700);
    name->setMinimumWidth(0);
    // A label normally asks for the full width of its text. Ignoring that lets a long plan name be
    // cut at the card's edge instead of widening the card and squeezing its neighbour.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setLabelColor(name, text);
    QLabel *price = plainLabel(lowestPriceText(plan), 20, 700);
    setLabelColor(price, highlighted ? text : ui::appColorScheme().primary);
    column->addWidget(name);
    column->addWidget(price);
    ui::GlassCard::Options options;
    options.padding = QMargins(16, 16, 16, 16);
    // Without a highlight the decoration stays at the card's default.
    if (highlighted)
        options.decoration = ui::BoxDecoration{std::nullopt, ui::appColors().primaryGradient, std::nullopt, 0, 16};
    return new ui::GlassCard(body, options);
}

QWidget *planPreview(const QList<panel::Plan> &plans)
{
    // With no plans a centred line takes the place of the row, so the store header never stands
    // above an empty gap.
    if (plans.isEmpty()) {
        QLabel *none = plainLabel(l10n::appL10n().noPlansAvailable(), 14);
        setLabelColor(none, ui::appPalette().textSecondaryColor());
        none->setAlignment(Qt::AlignCenter);
        return none;
    }
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // Plans keep their order in the list, and the first one is the highlighted card.
    for (int i = 0; i < std::min<int>(kPreviewCount, int(plans.size())); ++i)
        layout->addWidget(priceCard(plans.at(i), i == 0), 1);
    // The stretch stands in for the missing second card, so a single plan fills about half the row
    // rather than all of it.
    if (plans.size() == 1)
        layout->addStretch(1);
    return row;
}

} // namespace

QWidget *buildSubscriptionContent(const SubscriptionPageState &state, const std::function<void()> &onViewAllPlans)
{
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(kSubscriptionContentPagePadding, kSubscriptionContentPagePadding, kSubscriptionContentPagePadding, kSubscriptionContentPagePadding);
    layout->setSpacing(kSubscriptionContentBlockSpacing);
    layout->addWidget(header(state));
    layout->addWidget(currentPlanCard(state));
    layout->addWidget(storeHeader(onViewAllPlans));
    layout->addWidget(planPreview(state.plans));
    // Takes up the spare height of a tall window, so the blocks stay together at the top.
    layout->addStretch(1);

    // Wrapped for scrolling, as the blocks can be taller than the page.
    return scrollingColumn(column);
}

} // namespace solvane::store
