/*
 * Builds the checkout page of one plan and decides what it offers to pay. The page is drawn from
 * m_state: selectPeriod and setStatus change it and call rebuild, which makes the content anew
 * from the plan, the state, the language and the palette. The constructor builds the page before
 * it starts the detached load of the checkout data, so rebuild has to cope with an unknown
 * balance. submit starts the detached order run unless one is in progress; while
 * m_state.processing is set, an overlay covers the page and the pay button has no action.
 */
#include "store/v2board_order_screen.h"

#include "diagnostics/error_hooks.h"
#include "l10n/app_locale.h"
#include "panel/money_cents.h"
#include "panel/panel_api.h"
#include "settings/settings_service.h"
#include "store/store_widgets.h"
#include "ui/app_theme.h"
#include "ui/circle_badge.h"
#include "ui/glass_card.h"
#include "ui/gradient_button.h"
#include "ui/pressable_area.h"
#include "ui/theme_access.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace solvane::store {
namespace {

constexpr int kV2boardOrderScreenPagePadding = 24;
constexpr int kSectionSpacing = 18;
constexpr int kChipColumns = 3;
const QColor kDimming(0, 0, 0, 0x66);

QString yuan(const QString &amount) { return QStringLiteral("¥") + amount; }

QLabel *sectionTitle(const QString &text)
{
    QLabel *title = plainLabel(text, 16, 700);
    setLabelColor(title, ui::appPalette().textPrimaryColor());
    return title;
}

QWidget *card(QWidget *body)
{
    ui::GlassPanel::Options options;
    options.padding = QMargins(18, 16, 18, 16);
    return new ui::GlassPanel(body, options);
}

QWidget *periodChip(const QString &key, qint64 price, bool selected, std::function<void()> onTap)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    const QColor text = selected ? QColor(Qt::white) : ui::appPalette().textPrimaryColor();
    QLabel *label = plainLabel(periodLabel(key), 14, 600);
    QLabel *amount = plainLabel(yuan(formatPlanPrice(price)), 16, 700);
    for (QLabel *line : {label, amount}) {
        line->setAlignment(Qt::AlignCenter);
        setLabelColor(line, text);
        column->addWidget(line);
    }
    ui::GlassCard::Options options;
    options.padding = QMargins(12, 12, 12, 12);
    options.borderRadius = 14;
    options.onTap = std::move(onTap);
    if (selected)
        options.decoration = ui::BoxDecoration{std::nullopt, ui::appColors().primaryGradient, std::nullopt, 0, 14};
    auto *chip = new ui::GlassCard(box, options);
    chip->setAccessibleName(periodLabel(key));
    return chip;
}

// The dimming layer of a running step: a spinner and the status under it.
class ProcessingOverlay : public QWidget {
public:
    // The status is copied into the label once, so a new text appears only when rebuild replaces
    // the overlay. Without a status the spinner stands alone.
    ProcessingOverlay(const std::optional<QString> &status, bool isError, QWidget *parent)
        : QWidget(parent)
    {
        auto *column = new QVBoxLayout(this);
        column->addStretch(1);
        auto *spinner = new ui::CircleBadge(3, 16);
        spinner->setLook({Qt::transparent, Qt::transparent, Qt::white});
        column->addWidget(spinner, 0, Qt::AlignHCenter);
        if (status) {
            QLabel *text = plainLabel(*status, 14, 600);
            text->setWordWrap(true);
            text->setAlignment(Qt::AlignCenter);
            setLabelColor(text, isError ? ui::appColorScheme().error : QColor(Qt::white));
            column->addWidget(text);
        }
        column->addStretch(1);
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), kDimming); }
};

} // namespace

V2BoardOrderScreen::V2BoardOrderScreen(panel::Plan plan, std::function<void()> onPaid, bool embedded, QWidget *parent)
    : PageBody(parent)
    , m_plan(std::move(plan))
    , m_onPaid(std::move(onPaid))
    , m_embedded(embedded)
    , m_couponField(new QLineEdit(this))
{
    // Hidden until rebuild finds out whether the panel can check coupons; shown without a layout,
    // the field would float over the page.
    m_couponField->hide();
    m_couponField->setFont(ui::appFont(14));
    m_couponField->setMinimumHeight(40);
    const QStringList periods = availablePeriods(m_plan);
    // The state starts with month_price, which the plan may not sell; the first period on sale
    // takes its place so that a chip is highlighted from the start.
    if (!periods.isEmpty())
        m_state.selectedPeriod = periods.first();
    // rebuild reads the texts and colours again, so a change of settings needs nothing more. Qt
    // drops the connection when the screen is destroyed, because the screen is its context object.
    connect(&settings::SettingsService::instance(), &settings::SettingsService::changed, this, [this] { rebuild(); });
    rebuild();
    diagnostics::runDetached(loadCheckoutData());
}

V2BoardOrderScreen::~V2BoardOrderScreen() = default;

qint64 V2BoardOrderScreen::priceCents() const { return priceForPeriod(m_plan, m_state.selectedPeriod); }

// False while the balance has not loaded, even for a price of 0. A balance equal to the price is
// enough: 1000 cents cover a price of 1000.
bool V2BoardOrderScreen::balanceCovers() const
{
    return m_state.balanceCents && priceCents() <= *m_state.balanceCents;
}

// A balance that has not loaded counts as 0: for a price of 3000 cents, 1800 are due with a
// balance of 1200, and the full 3000 while the balance is unknown. rebuild displays the result
// only when balanceCovers is false.
std::optional<qint64> V2BoardOrderScreen::dueCents() const
{
    return panel::MoneyCents::difference(priceCents(), m_state.balanceCents.value_or(0));
}

void V2BoardOrderScreen::selectPeriod(const PeriodKey &key)
{
    m_state.selectedPeriod = key;
    rebuild();
}

// The check is needed although rebuild takes the button's action away during a run, because submit
// is public and can be called without the button.
void V2BoardOrderScreen::submit()
{
    if (!m_state.processing)
        diagnostics::runDetached(submitOrder());
}

// The state is drawn at once, so a caller that also changes processing has to do that first to get
// both into one rebuild.
void V2BoardOrderScreen::setStatus(const QString &text, bool isError)
{
    m_state.statusText = text;
    m_state.statusIsError = isError;
    rebuild();
}

void V2BoardOrderScreen::resizeEvent(QResizeEvent *event)
{
    PageBody::resizeEvent(event);
    placeOverlay();
}

// The overlay lies in no layout, so its size has to be set by hand, after a resize and when
// rebuild makes a new one. Raising it keeps the page from lying above it. m_overlay is null when
// no step runs.
void V2BoardOrderScreen::placeOverlay()
{
    if (m_overlay) {
        m_overlay->setGeometry(rect());
        m_overlay->raise();
    }
}

// Builds the new content completely, hands it to setBody and only then replaces the overlay. The
// one widget carried over is the coupon field, which thereby keeps what was typed.
void V2BoardOrderScreen::rebuild()
{
    const auto &texts = l10n::appL10n();
    const auto &palette = ui::appPalette();
    const ui::AppColors colors = ui::appColors();
    const bool covers = balanceCovers();

    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(kV2boardOrderScreenPagePadding, kV2boardOrderScreenPagePadding, kV2boardOrderScreenPagePadding, kV2boardOrderScreenPagePadding);
    layout->setSpacing(kSectionSpacing);

    // The plan.
    auto *planBody = new QWidget;
    auto *planLayout = new QVBoxLayout(planBody);
    planLayout->setContentsMargins(0, 0, 0, 0);
    QLabel *planName = plainLabel(m_plan.name, 20, 700);
    setLabelColor(planName, palette.textPrimaryColor());
    QLabel *traffic = plainLabel(formatTrafficGB(m_plan.transferEnable), 14);
    setLabelColor(traffic, palette.textSecondaryColor());
    planLayout->addWidget(planName);
    planLayout->addWidget(traffic);
    layout->addWidget(card(planBody));

    // The periods on sale.
    const QStringList periods = availablePeriods(m_plan);
    if (!periods.isEmpty()) {
        layout->addWidget(sectionTitle(texts.subscriptionPeriod()));
        auto *grid = new QGridLayout;
        grid->setSpacing(10);
        // The grid fills row by row: with three columns, index 4 lands in row 1, column 1. The tap
        // handler holds its own copy of the key, since it runs long after the loop.
        for (int i = 0; i < periods.size(); ++i) {
            const QString key = periods.at(i);
            grid->addWidget(periodChip(key, priceForPeriod(m_plan, key), key == m_state.selectedPeriod,
                                       [this, key] { selectPeriod(key); }),
                            i / kChipColumns, i % kChipColumns);
        }
        layout->addLayout(grid);
    }

    // The status shows under the coupon field, or under the balance card when
    // there is no coupon section, so that no failure goes unseen.
    QLabel *status = nullptr;
    // While a step runs the overlay shows the status, so the page leaves it out.
    if (m_state.statusText && !m_state.processing) {
        status = plainLabel(*m_state.statusText, 13, 600);
        status->setWordWrap(true);
        status->setTextInteractionFlags(Qt::TextSelectableByMouse);
        setLabelColor(status, m_state.statusIsError ? ui::appColorScheme().error : colors.successColor);
    }
    const bool couponSection = panel::panelApi().hasCapability(QStringLiteral("coupon_check"));
    if (couponSection) {
        layout->addWidget(sectionTitle(texts.couponOptional()));
        m_couponField->setPlaceholderText(texts.enterCouponCode());
        m_couponField->show();
        // addWidget moves the field out of the previous column and into this one before setBody
        // runs, so it does not depend on what becomes of the old page.
        layout->addWidget(m_couponField);
        if (status)
            layout->addWidget(status);
    } else {
        // The field may still sit in the column of an earlier rebuild. A Qt parent destroys its
        // children, so the field goes back to the screen before that column is replaced.
        m_couponField->setParent(this);
        m_couponField->hide();
    }

    // The balance.
    auto *balanceBody = new QWidget;
    auto *balanceLayout = new QVBoxLayout(balanceBody);
    balanceLayout->setContentsMargins(0, 0, 0, 0);
    auto *balanceRow = new QHBoxLayout;
    QLabel *balanceLabel = plainLabel(QStringLiteral("账户余额"), 14, 600);
    setLabelColor(balanceLabel, palette.textPrimaryColor());
    QLabel *balance = plainLabel(yuan(formatAmount(m_state.balanceCents.value_or(0))), 18, 700);
    setLabelColor(balance, covers ? colors.successColor : palette.textPrimaryColor());
    balanceRow->addWidget(balanceLabel);
    balanceRow->addStretch(1);
    balanceRow->addWidget(balance);
    balanceLayout->addLayout(balanceRow);
    QLabel *note = plainLabel(covers ? QStringLiteral("✓ 余额充足，可直接支付")
                                     : QStringLiteral("ⓘ 余额不足，还需支付 ") + yuanAmount(dueCents()),
                              13);
    setLabelColor(note, covers ? colors.successColor : palette.textSecondaryColor());
    balanceLayout->addWidget(note);
    layout->addWidget(card(balanceBody));
    if (status && !couponSection)
        layout->addWidget(status);
    layout->addStretch(1);

    // The bar at the bottom.
    auto *bar = new QWidget;
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(kV2boardOrderScreenPagePadding, 12, kV2boardOrderScreenPagePadding, 16);
    auto *amountColumn = new QVBoxLayout;
    QLabel *barLabel = plainLabel(covers ? QStringLiteral("使用余额支付") : QStringLiteral("还需支付"), 12);
    setLabelColor(barLabel, palette.textSecondaryColor());
    QLabel *barAmount = plainLabel(covers ? yuan(formatPlanPrice(priceCents())) : yuanAmount(dueCents()), 22, 800);
    setLabelColor(barAmount, ui::appColorScheme().primary);
    amountColumn->addWidget(barLabel);
    amountColumn->addWidget(barAmount);
    barLayout->addLayout(amountColumn);
    barLayout->addStretch(1);
    // Nothing is paid while what is due cannot be worked out.
    const bool payable = !m_state.processing && (covers || dueCents());
    // An empty function leaves the button without an action. For a price of 3000 cents, a balance
    // of 1200 offers the choice of a payment method, and one of 3000 or more offers payment from
    // the balance.
    auto *pay = new ui::GradientButton(covers ? QStringLiteral("余额支付") : QStringLiteral("选择支付"),
                                          payable ? [this] { submit(); } : std::function<void()>());
    pay->setObjectName(QStringLiteral("payButton"));
    pay->setMinimumWidth(140);
    barLayout->addWidget(pay);

    auto *page = new QWidget;
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);
    pageLayout->addWidget(scrollingColumn(column), 1);
    pageLayout->addWidget(bar);
    setBody(m_embedded ? page : titledPage(texts.payment(), page, [this] { closePage(this); }));

    // Deleting a null pointer does nothing, and the QPointer turns null after the deletion, so a
    // later resize finds no overlay unless a new one is made below.
    delete m_overlay;
    if (m_state.processing) {
        m_overlay = new ProcessingOverlay(m_state.statusText, m_state.statusIsError, this);
        m_overlay->show();
        placeOverlay();
    }
}

} // namespace solvane::store
