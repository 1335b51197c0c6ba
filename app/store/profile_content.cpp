/*
 * Builds the whole widget tree of the profile page from a state snapshot: account header,
 * navigation rows, theme choice and logout. buildProfileContent is the entry point and stacks the
 * parts made by the helpers above it into one scrolling column. Nothing here is updated in place,
 * so a changed state, theme or language shows only after the content is built again. Taps leave
 * through callbacks copied from the inputs and actions; the code here changes no setting and loads
 * no data itself.
 */
#include "store/profile_content.h"

#include "l10n/app_locale.h"
#include "settings/settings_service.h"
#include "store/page_body.h"
#include "store/plan_pricing.h"
#include "store/store_widgets.h"
#include "ui/app_colors.h"
#include "ui/app_theme.h"
#include "ui/brand_colors.h"
#include "ui/glass_card.h"
#include "ui/pressable_area.h"
#include "ui/theme_access.h"
#include "ui/usage_bar.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace solvane::store {
namespace {

// Shown in place of an e-mail the page does not know yet.
const QString kPlaceholderEmail = QStringLiteral("user@example.com");
const QString kDefaultPlanName = QStringLiteral("VIP");
// A limit of this size or more counts as no limit in deviceCountText.
constexpr qint64 kUnlimitedDeviceLimit = 999;
constexpr int kRowIconSide = 36;
constexpr int kTileIconSide = 28;
constexpr int kAvatarSide = 56;
constexpr int kThemeButtonSide = 32;
constexpr qreal kThemeTintOpacity = 0.18;
// How far a chip's text moves from its tint to stand out from the tinted fill.
constexpr double kProfileChipInkDarken = 0.35;
constexpr double kProfileChipInkToWhite = 0.6;

// A chip's text in its tint, darker on the light theme and lighter on the dark.
QColor profileChipInk(const QColor &tint)
{
    if (ui::isLightTheme())
        return QColor::fromRgba(ui::darkenColor(tint.rgba(), kProfileChipInkDarken));
    return ui::lerpColor(tint, Qt::white, kProfileChipInkToWhite);
}

Chip *profileChip(const QString &text, const QColor &tint, bool withDot)
{
    auto *chip = new Chip(text, tint, 0.15, withDot);
    chip->setInk(profileChipInk(tint));
    return chip;
}

// The first letter of the e-mail in a circle of the primary colour.
QWidget *avatar(const QString &email)
{
    // left(1) of an empty address is empty, which leaves a plain circle without a letter.
    QLabel *letter = plainLabel(email.left(1).toUpper(), 24, 700);
    letter->setAlignment(Qt::AlignCenter);
    letter->setFixedSize(kAvatarSide, kAvatarSide);
    setLabelColor(letter, Qt::white);
    const QColor primary = ui::appColorScheme().primary;
    // A radius of half the side, 56 / 2 = 28, turns the fixed square into a circle.
    letter->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;")
                              .arg(primary.name())
                              .arg(kAvatarSide / 2));
    return letter;
}

// One small tile of the header grid: icon, caption and value from top to bottom. It shows the
// value text as given, so callers format it first.
QWidget *figureTile(ui::AppIcon icon, const QString &label, const QString &value)
{
    const auto &palette = ui::appPalette();
    auto *tile = new QWidget;
    auto *column = new QVBoxLayout(tile);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(6);
    column->addWidget(new IconTile(icon, ui::appColorScheme().primary, kTileIconSide));
    QLabel *caption = plainLabel(label, 12);
    setLabelColor(caption, palette.textSecondaryColor());
    QLabel *figure = plainLabel(value, 15, 700);
    setLabelColor(figure, palette.textPrimaryColor());
    column->addWidget(caption);
    column->addWidget(figure);
    tile->setAutoFillBackground(true);
    QPalette fill = tile->palette();
    fill.setColor(QPalette::Window, palette.subtleFillColor());
    tile->setPalette(fill);
    return tile;
}

// Stacks the account's identity, balance, four figure tiles and traffic usage in one panel. Absent
// optional fields fall back to fixed texts, so the card can be built before those values are
// known.
QWidget *headerCard(const ProfilePageState &state, bool compact)
{
    const auto &texts = l10n::appL10n();
    const auto &palette = ui::appPalette();
    const QString email = state.email.value_or(kPlaceholderEmail);
    auto *body = new QWidget;
    QVBoxLayout *column = bodyColumn(body, 14);

    auto *identity = new QHBoxLayout;
    identity->setSpacing(14);
    identity->addWidget(avatar(email));
    auto *names = new QVBoxLayout;
    names->setSpacing(8);
    auto *emailText = new ElidedText(email, 18, 700, 1);
    emailText->setColor(palette.textPrimaryColor());
    names->addWidget(emailText);
    auto *chips = new QHBoxLayout;
    chips->setSpacing(8);
    const QString plan = state.planName.value_or(kDefaultPlanName);
    chips->addWidget(profileChip(plan, ui::appColorScheme().primary, false));
    // The same flag picks the colour here and the text below; the two must agree.
    const QColor status = state.active ? ui::appColors().successColor : ui::appColorScheme().error;
    chips->addWidget(profileChip(state.active ? texts.active() : texts.expired(), status, true));
    chips->addStretch(1);
    names->addLayout(chips);
    identity->addLayout(names, 1);
    column->addLayout(identity);

    auto *balanceRow = new QHBoxLayout;
    balanceRow->setSpacing(8);
    QLabel *yen = plainLabel(QStringLiteral("¥"), 15, 700);
    setLabelColor(yen, ui::appColors().warningColor);
    // The balance is already in whole units, not cents, so it is printed directly; formatAmount
    // would divide it by 100.
    QLabel *balance =
        plainLabel(texts.balance() + QStringLiteral(": ¥") + QString::number(state.balance, 'f', 2), 15, 600);
    setLabelColor(balance, palette.textPrimaryColor());
    balanceRow->addWidget(yen);
    balanceRow->addWidget(balance, 1);
    column->addLayout(balanceRow);

    // No expiry date is taken to mean that the plan does not run out.
    const QString expiry = state.expiryDate ? *state.expiryDate : texts.permanent();
    // The array order is the order on screen, and the loop below counts on four entries. The
    // bandwidth tile reads nothing from the state.
    QWidget *tiles[] = {
        figureTile(ui::AppIcon::arrowUp, texts.usedTraffic(), formatTrafficAmount(state.usedGb)),
        figureTile(ui::AppIcon::dataUsage, texts.totalTraffic(), formatTrafficAmount(state.totalGb)),
        figureTile(ui::AppIcon::schedule, texts.expireDate(), expiry),
        figureTile(ui::AppIcon::speed, texts.bandwidthLimit(), texts.unlimited()),
    };
    auto *grid = new QGridLayout;
    grid->setSpacing(10);
    // The last tile, i = 3, lands in row 1, column 1 on a compact window (3 / 2 and 3 % 2) and in
    // row 0, column 3 on a wide one.
    const int perRow = compact ? 2 : 4;
    for (int i = 0; i < 4; ++i)
        grid->addWidget(tiles[i], i / perRow, i % perRow);
    column->addLayout(grid);

    // A total of 0 would divide by zero, so the share is then 0. With 30 GB used of 120 GB it is
    // 25, shown as "25.0%".
    const double share = state.totalGb > 0 ? state.usedGb / state.totalGb * 100 : 0;
    auto *usageRow = new QHBoxLayout;
    QLabel *usageLabel = plainLabel(texts.trafficUsage(), 13);
    setLabelColor(usageLabel, palette.textSecondaryColor());
    QLabel *usageValue = plainLabel(QString::number(share, 'f', 1) + QLatin1Char('%'), 13, 700);
    setLabelColor(usageValue, palette.textPrimaryColor());
    usageRow->addWidget(usageLabel);
    usageRow->addStretch(1);
    usageRow->addWidget(usageValue);
    column->addLayout(usageRow);
    // The bar gets a fraction from 0 to 1. Usage of 150 GB out of 100 GB still reads "150.0%" in
    // the label, but the bar's value stops at 1.
    column->addWidget(new ui::UsageBar(std::clamp(share / 100, 0.0, 1.0)));

    return paddedPanel(body, 20);
}

// A card with an icon, the label, an optional value and a chevron; a tap runs the action.
QWidget *navigationRow(ui::AppIcon icon, const QString &label, const QString &value,
                       const std::function<void()> &action)
{
    const auto &palette = ui::appPalette();
    auto *body = new QWidget;
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new IconTile(icon, ui::appColorScheme().primary, kRowIconSide));
    QLabel *name = plainLabel(label, 15, 600);
    setLabelColor(name, palette.textPrimaryColor());
    row->addWidget(name, 1);
    if (!value.isEmpty()) {
        QLabel *end = plainLabel(value, 13);
        setLabelColor(end, palette.textSecondaryColor());
        row->addWidget(end);
    }
    QLabel *chevron = plainLabel(QStringLiteral("›"), 20);
    setLabelColor(chevron, palette.textSecondaryColor());
    row->addWidget(chevron);
    ui::GlassCard::Options options;
    options.padding = QMargins(14, 12, 14, 12);
    // The action is copied into the lambda, because the reference need not outlive this call. An
    // empty one leaves a row that is drawn but does nothing when tapped.
    options.onTap = [action] {
        if (action)
            action();
    };
    auto *card = new ui::GlassCard(body, options);
    card->setAccessibleName(label);
    return card;
}

// One square button of the theme row. current affects only the look; onTap is set either way, so
// the active mode can be chosen again.
QWidget *themeButton(const QString &glyph, const QString &label, bool current, std::function<void()> onTap)
{
    QLabel *face = plainLabel(glyph, 16, 600);
    face->setAlignment(Qt::AlignCenter);
    face->setFixedSize(kThemeButtonSide, kThemeButtonSide);
    const QColor primary = ui::appColorScheme().primary;
    setLabelColor(face, profileChipInk(current ? primary : ui::appPalette().textSecondaryColor()));
    // HexArgb keeps the alpha channel; the default form of name() would drop it and give an opaque
    // fill.
    if (current)
        face->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px;")
                                .arg(ui::withAlpha(primary, kThemeTintOpacity).name(QColor::HexArgb)));
    ui::PressableArea::Options options;
    options.onTap = std::move(onTap);
    options.semanticLabel = label;
    options.borderRadius = 8;
    return new ui::PressableArea(face, options);
}

QWidget *themeRow(const std::function<void(settings::AppThemeMode)> &onThemeMode)
{
    const auto &texts = l10n::appL10n();
    // Read afresh on each build. A tap only reports the chosen mode, so the highlight moves once
    // the row is rebuilt with the new setting.
    const settings::AppThemeMode mode = settings::SettingsService::instance().themeMode();
    auto *body = new QWidget;
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // A mode other than light or dark, such as system, takes the globe.
    const ui::AppIcon icon = mode == settings::AppThemeMode::light  ? ui::AppIcon::star
                                : mode == settings::AppThemeMode::dark ? ui::AppIcon::starOutline
                                                                    : ui::AppIcon::globe;
    row->addWidget(new IconTile(icon, ui::appColorScheme().primary, kRowIconSide));
    QLabel *name = plainLabel(texts.theme(), 15, 600);
    setLabelColor(name, ui::appPalette().textPrimaryColor());
    row->addWidget(name, 1);
    struct Choice {
        settings::AppThemeMode mode;
        QString glyph;
        QString label;
    };
    const Choice choices[] = {{settings::AppThemeMode::dark, QStringLiteral("☾"), texts.darkMode()},
                              {settings::AppThemeMode::system, QStringLiteral("◐"), texts.followSystem()},
                              {settings::AppThemeMode::light, QStringLiteral("☀"), texts.lightMode()}};
    for (const Choice &choice : choices) {
        // A copy for the lambda, since choices is a local array that ends with this function.
        const settings::AppThemeMode chosen = choice.mode;
        row->addWidget(themeButton(choice.glyph, choice.label, chosen == mode, [onThemeMode, chosen] {
            if (onThemeMode)
                onThemeMode(chosen);
        }));
    }
    // A panel rather than a card: the row as a whole has no action, only its three buttons do.
    ui::GlassPanel::Options options;
    options.padding = QMargins(14, 12, 14, 12);
    return new ui::GlassPanel(body, options);
}

QWidget *logoutCard(const std::function<void()> &onLogout)
{
    const QColor error = ui::appColorScheme().error;
    auto *body = new QWidget;
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    auto *icon = new IconTile(ui::AppIcon::power, error, 28);
    row->addWidget(icon);
    QLabel *label = plainLabel(l10n::appL10n().logoutLabel(), 15, 700);
    setLabelColor(label, error);
    row->addWidget(label);
    row->addStretch(1);
    ui::GlassCard::Options options;
    options.padding = QMargins(14, 14, 14, 14);
    options.borderColor = ui::withAlpha(error, 0.4);
    // As in navigationRow, the callback is copied and tested for being empty at the tap.
    options.onTap = [onLogout] {
        if (onLogout)
            onLogout();
    };
    auto *card = new ui::GlassCard(body, options);
    card->setAccessibleName(l10n::appL10n().logoutLabel());
    return card;
}

} // namespace

// Shows the limit only when it lies between 1 and 998. A count of 2 with a limit of 5 starts "2 /
// 5 ", while a limit of 0 or 999 leaves "2 "; the translated suffix follows in both cases.
QString deviceCountText(qint64 count, qint64 limit)
{
    const QString suffix = l10n::appL10n().devicesSuffix();
    if (limit > 0 && limit < kUnlimitedDeviceLimit)
        return QStringLiteral("%1 / %2 ").arg(count).arg(limit) + suffix;
    return QString::number(count) + QLatin1Char(' ') + suffix;
}

// The order of the addWidget calls is the order on screen. state is only read during the call,
// while the callbacks are copied into the widgets, so whatever they capture must stay valid for as
// long as those widgets live.
QWidget *buildProfileContent(const ProfilePageState &state, const ProfilePage::Inputs &inputs,
                             const ProfileContentActions &actions, bool compact)
{
    const auto &texts = l10n::appL10n();
    auto *column = new QWidget;
    QVBoxLayout *layout = pageColumn(column, compact);
    layout->addWidget(refreshButton(actions.onRefresh), 0, Qt::AlignRight);
    layout->addWidget(headerCard(state, compact));

    layout->addWidget(sectionHeading(texts.accountManagement(), 16));
    layout->addWidget(navigationRow(ui::AppIcon::globe, texts.deviceManagement(),
                                    deviceCountText(state.deviceCount, state.deviceLimit), inputs.onOpenDevices));
    layout->addWidget(navigationRow(ui::AppIcon::history, texts.orderHistory(), QString(), inputs.onOpenOrders));
    layout->addWidget(navigationRow(ui::AppIcon::route, texts.accountSettings(), QString(), inputs.onOpenSettings));
    layout->addWidget(themeRow(actions.onThemeMode));

    layout->addWidget(sectionHeading(texts.helpAndSupport(), 16));
    layout->addWidget(
        navigationRow(ui::AppIcon::info, texts.systemAnnouncements(), QString(), inputs.onOpenAnnouncements));
    layout->addWidget(navigationRow(ui::AppIcon::speed, texts.tools(), QString(), inputs.onOpenTools));
    // This row and the next two are left out when their callback is empty, while the other
    // navigation rows stay visible and do nothing.
    if (inputs.onOpenHelp)
        layout->addWidget(navigationRow(ui::AppIcon::search, texts.helpCenter(), QString(), inputs.onOpenHelp));
    if (inputs.onOpenTerms)
        layout->addWidget(navigationRow(ui::AppIcon::check, texts.termsOfService(), QString(), inputs.onOpenTerms));
    if (inputs.onOpenPrivacy)
        layout->addWidget(navigationRow(ui::AppIcon::success, texts.privacyPolicy(), QString(), inputs.onOpenPrivacy));
    layout->addWidget(navigationRow(ui::AppIcon::refresh, texts.checkForUpdates(),
                                    QString::fromLatin1(ProfilePage::kVersionText), inputs.onCheckForUpdate));
    layout->addWidget(logoutCard(inputs.onLogout));
    // Keeps the blocks at the top when the window is taller than the content.
    layout->addStretch(1);
    return scrollingColumn(column);
}

} // namespace solvane::store
