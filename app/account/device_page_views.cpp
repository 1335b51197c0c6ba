/*
 * Builds the parts of the device page as widget trees, and the short text that tells how long ago
 * a device was active. Each builder reads the texts, palette and colour scheme while it runs and
 * fixes them in the labels, glyphs and boxes it makes, so a change of language or data shows only
 * after building again. The returned widgets have no parent yet; the caller must place them in a
 * layout or delete them. Nothing is kept between calls, and the one way back to the caller is the
 * remove callback of a device item.
 */
#include "account/device_page_views.h"

#include "account/device_glyphs.h"
#include "l10n/app_locale.h"
#include "platform/clock.h"
#include "ui/decorated_box.h"
#include "ui/glass_card.h"
#include "ui/pressable_area.h"
#include "ui/theme_access.h"
#include "ui/usage_bar.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace solvane::account {
namespace {

// Each unit is counted in the one before it, so formatLastActive divides step by step:
// milliseconds to minutes, minutes to hours, hours to days.
constexpr qint64 kMinuteMs = 60'000;
constexpr qint64 kMinutesPerHour = 60;
constexpr qint64 kHoursPerDay = 24;
constexpr qint64 kDaysShownAsDays = 7;

// Tile sides are split by iconTile into an icon of half the side and a margin of a quarter on each
// edge: 44 gives a 22 pixel icon with margins of 11.
constexpr int kTileSide = 44;
constexpr int kTileSideCompact = 38;
constexpr int kDotSide = 8;
constexpr int kTipDotSide = 5;

QMargins cardPadding(bool compact) { return compact ? QMargins(14, 14, 14, 14) : QMargins(20, 20, 20, 20); }

// The page is rebuilt on every theme change, so a box's colours may be fixed.
ui::DecoratedBox::Look filledBox(const QColor &fill, qreal radius)
{
    // The colour and radius are captured by value, because the box may ask for its look long after
    // the caller's locals are gone.
    return [fill, radius] { return ui::BoxDecoration{fill, std::nullopt, std::nullopt, 1.0, radius}; };
}

QLabel *label(const QString &text, int pixelSize, int weight, const QColor &color)
{
    QLabel *made = ui::makePlainLabel(text, pixelSize, weight);
    ui::setLabelColor(made, color);
    return made;
}

// A filled circle of one colour.
class Dot : public QWidget {
public:
    Dot(int side, const QColor &color)
        : m_color(color)
    {
        setFixedSize(side, side);
    }

protected:
    // The circle fills the whole widget, whose size was fixed in the constructor, so the side
    // passed there is the diameter.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
        painter.drawEllipse(QRectF(rect()));
    }

private:
    QColor m_color;
};

// Integer division rounds the compact tile down: a side of 38 gives an icon of 19 and margins of
// 9, together 37. The fixed size set at the end keeps the tile at the full 38.
QWidget *iconTile(DeviceGlyph glyph, const QColor &tint, int side)
{
    auto *icon = new DeviceGlyphView(glyph, side / 2);
    icon->setColor(tint);
    QColor fill = tint;
    // Only the copy is made translucent; the glyph keeps the full tint and stands out against its
    // own pale colour.
    fill.setAlphaF(0.14);
    auto *tile = new ui::DecoratedBox(icon, QMargins(side / 4, side / 4, side / 4, side / 4),
                                         filledBox(fill, side / 4.0));
    tile->setFixedSize(side, side);
    return tile;
}

// Lays the widgets side by side in the given order. Adding them to the layout makes the new box
// their parent, so they are deleted with it.
QWidget *row(std::initializer_list<QWidget *> widgets, int spacing)
{
    auto *box = new QWidget;
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget *widget : widgets)
        layout->addWidget(widget);
    // The stretch takes the spare width, which keeps the widgets together at the leading edge
    // instead of spreading them out.
    layout->addStretch(1);
    return box;
}

} // namespace

// Tries the smallest unit first and rounds down at each step. With 150 minutes passed, the minute
// test fails, 150 / 60 gives 2 and the result is "2h"; 47 hours give "1d".
QString formatLastActive(const DeviceInfo &device, qint64 nowMs)
{
    // The device's time is in seconds while the clock counts milliseconds.
    const qint64 lastMs = device.lastActive * 1000;
    const qint64 minutes = (nowMs - lastMs) / kMinuteMs; // truncated toward zero
    // A device time ahead of this computer's clock gives zero or negative minutes and also ends
    // here, so no negative age is shown.
    if (minutes < 1)
        return QStringLiteral("now");
    if (minutes < kMinutesPerHour)
        return QString::number(minutes) + QLatin1Char('m');
    const qint64 hours = minutes / kMinutesPerHour;
    if (hours < kHoursPerDay)
        return QString::number(hours) + QLatin1Char('h');
    const qint64 days = hours / kHoursPerDay;
    if (days < kDaysShownAsDays)
        return QString::number(days) + QLatin1Char('d');
    // From seven full days on, the age gives way to a calendar date in the local time zone,
    // without a year or leading zeros: 5 March reads "3/5".
    const QDate date = QDateTime::fromMSecsSinceEpoch(lastMs).date();
    return QStringLiteral("%1/%2").arg(date.month()).arg(date.day());
}

QString formatLastActive(const DeviceInfo &device)
{
    return formatLastActive(device, platform::Clock::instance().nowMs());
}

// The limit decides the form of the card. With a limit of 3 and two devices online it reads "2 /
// 3" above a bar; without one it shows only the online count and no bar.
QWidget *buildDeviceSummary(const QList<DeviceInfo> &devices, qint64 maxDevices, bool compact)
{
    const l10n::AppLocalizations &texts = l10n::appL10n();
    const ui::AppPalette &palette = ui::appPalette();
    const ui::ColorScheme scheme = ui::appColorScheme();
    const qint64 online = std::count_if(devices.begin(), devices.end(), [](const DeviceInfo &d) { return d.isOnline; });
    // Zero and negative limits both mean unlimited. This test also guards the division for the
    // usage bar below.
    const bool limited = maxDevices > 0;

    auto *icon = new DeviceGlyphView(DeviceGlyph::devices, compact ? 28 : 34);
    icon->setColor(scheme.primary);
    auto *titles = new QWidget;
    auto *titleColumn = new QVBoxLayout(titles);
    titleColumn->setContentsMargins(0, 0, 0, 0);
    titleColumn->addWidget(label(texts.deviceManagement(), compact ? 16 : 18, 700, palette.textPrimaryColor()));
    QLabel *limit = label(limited ? texts.maxDevices(maxDevices) : texts.unlimitedDevices(), 13, 400,
                          palette.textSecondaryColor());
    limit->setObjectName(QStringLiteral("deviceLimitText"));
    titleColumn->addWidget(limit);

    QLabel *onlineValue = label(limited ? QStringLiteral("%1 / %2").arg(online).arg(maxDevices)
                                        : texts.onlineCount(online),
                                15, 700, scheme.primary);
    onlineValue->setObjectName(QStringLiteral("onlineValue"));
    auto *onlineRow = new QWidget;
    auto *onlineLayout = new QHBoxLayout(onlineRow);
    onlineLayout->setContentsMargins(0, 0, 0, 0);
    onlineLayout->addWidget(label(texts.onlineDevices(), 14, 500, palette.textSecondaryColor()));
    onlineLayout->addStretch(1);
    onlineLayout->addWidget(onlineValue);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(compact ? 10 : 14);
    column->addWidget(row({icon, titles}, 12));
    column->addWidget(onlineRow);
    if (limited) {
        // Both counts become doubles first, as integer division would give 0 for 2 of 3. The share
        // is not capped here: 4 online with a limit of 3 passes about 1.33.
        auto *bar = new ui::UsageBar(double(online) / double(maxDevices));
        bar->setObjectName(QStringLiteral("deviceLimitBar"));
        column->addWidget(bar);
    }

    QColor from = scheme.primary;
    QColor to = scheme.secondary;
    // The dark theme gets the stronger tint, and in both themes the gradient fades towards the
    // bottom right.
    from.setAlphaF(palette.isLight() ? 0.12 : 0.24);
    to.setAlphaF(palette.isLight() ? 0.06 : 0.14);
    ui::GlassCard::Options options;
    options.padding = cardPadding(compact);
    options.decoration = ui::BoxDecoration{std::nullopt, ui::GradientSpec::topLeftToBottomRight({from, to}),
                                              palette.paletteBorderColor(), 1.0, 16};
    auto *card = new ui::GlassCard(content, options);
    card->setObjectName(QStringLiteral("deviceSummary"));
    return card;
}

// Lays out icon tile, details and remove button from left to right. Online state picks the colours
// of dot and tile; being the current device swaps the remove button for a badge beside the name.
QWidget *buildDeviceItem(const DeviceInfo &device, std::function<void()> onRemove, bool compact)
{
    const l10n::AppLocalizations &texts = l10n::appL10n();
    const ui::AppPalette &palette = ui::appPalette();
    const ui::ColorScheme scheme = ui::appColorScheme();
    const QColor grey = palette.textSecondaryColor();

    QLabel *name = label(device.deviceName, compact ? 14 : 15, 600, palette.textPrimaryColor());
    name->setObjectName(QStringLiteral("deviceName"));
    name->setWordWrap(true);
    // Long names wrap, but the height stops at two text lines, so a very long name is cut off
    // instead of stretching the item.
    name->setMaximumHeight(name->fontMetrics().lineSpacing() * 2);
    auto *nameRow = new QWidget;
    auto *nameLayout = new QHBoxLayout(nameRow);
    nameLayout->setContentsMargins(0, 0, 0, 0);
    // The name takes all spare width, which pushes the badge to the far end of the row.
    nameLayout->addWidget(name, 1);
    if (device.isCurrent) {
        QLabel *badge = label(texts.currentDevice(), 11, 600, scheme.primary);
        badge->setObjectName(QStringLiteral("currentDeviceBadge"));
        QColor fill = scheme.primary;
        fill.setAlphaF(0.12);
        nameLayout->addWidget(new ui::DecoratedBox(badge, QMargins(8, 2, 8, 2), filledBox(fill, 8)));
    }

    const QColor statusColor = device.isOnline ? ui::appColors().successColor : grey;
    QStringList status{device.isOnline ? texts.online() : texts.offline(), device.deviceType};
    // The version is optional; without it the status ends after the device type and no separator
    // is left hanging.
    if (device.clientVersion)
        status << QStringLiteral("v") + *device.clientVersion;
    QLabel *statusText = label(status.join(QStringLiteral(" · ")), 12, 400, grey);
    statusText->setObjectName(QStringLiteral("deviceStatus"));
    // The age is worked out once, here. It does not advance while the item stays on screen.
    QLabel *lastActive = label(texts.lastActivity(formatLastActive(device)), 12, 400, grey);
    lastActive->setObjectName(QStringLiteral("deviceLastActive"));

    auto *details = new QWidget;
    auto *detailColumn = new QVBoxLayout(details);
    detailColumn->setContentsMargins(0, 0, 0, 0);
    detailColumn->setSpacing(4);
    detailColumn->addWidget(nameRow);
    detailColumn->addWidget(row({new Dot(kDotSide, statusColor), statusText}, 6));
    detailColumn->addWidget(lastActive);

    auto *content = new QWidget;
    auto *layout = new QHBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    const QColor tint = device.isOnline ? scheme.primary : grey;
    layout->addWidget(iconTile(osIconFor(device.deviceType), tint, compact ? kTileSideCompact : kTileSide),
                      0, Qt::AlignTop);
    layout->addWidget(details, 1);
    // For the current device the callback is dropped unused, so this computer cannot be removed
    // from its own list here.
    if (!device.isCurrent) {
        auto *glyph = new DeviceGlyphView(DeviceGlyph::remove, 20);
        glyph->setColor(scheme.error);
        ui::PressableArea::Options options;
        options.onTap = std::move(onRemove);
        options.semanticLabel = texts.removeDeviceTitle();
        options.minSize = 36;
        auto *remove = new ui::PressableArea(glyph, options);
        remove->setObjectName(QStringLiteral("removeDeviceButton"));
        remove->setToolTip(texts.removeDeviceTitle());
        layout->addWidget(remove, 0, Qt::AlignVCenter);
    }

    ui::GlassPanel::Options options;
    options.padding = compact ? QMargins(12, 12, 12, 12) : QMargins(16, 16, 16, 16);
    auto *panel = new ui::GlassPanel(content, options);
    panel->setObjectName(QStringLiteral("deviceItem"));
    // Lets code that finds an item by its object name, which all items share, tell which device it
    // stands for.
    panel->setProperty("deviceId", device.deviceId);
    return panel;
}

QWidget *buildNoDevices()
{
    auto *icon = new DeviceGlyphView(DeviceGlyph::devices, 48);
    icon->setColor(ui::appPalette().textSecondaryColor());
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("noDevices"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 24, 0, 24);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    QLabel *text = label(l10n::appL10n().noDeviceRecords(), 14, 400, ui::appPalette().textSecondaryColor());
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    return box;
}

QWidget *buildDeviceTip(const QString &text)
{
    QLabel *line = label(text, 13, 400, ui::appPalette().textSecondaryColor());
    // Wrapping works together with the stretch factor below: the text gets the width left by the
    // dot and grows downwards.
    line->setWordWrap(true);
    auto *box = new QWidget;
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new Dot(kTipDotSide, ui::appPalette().textSecondaryColor()), 0, Qt::AlignVCenter);
    layout->addWidget(line, 1);
    return box;
}

QWidget *buildDeviceTips(bool compact)
{
    const l10n::AppLocalizations &texts = l10n::appL10n();
    auto *icon = new DeviceGlyphView(DeviceGlyph::info, 20);
    icon->setColor(ui::appColorScheme().primary);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(row({icon, label(texts.deviceManagementTips(), 15, 600, ui::appPalette().textPrimaryColor())},
                          8));
    // The tips appear in the order written here.
    for (const QString &tip : {texts.autoRegisterTip(), texts.multiDeviceTip(), texts.removeOldDevicesTip(),
                               texts.removedDevicesOffline()})
        column->addWidget(buildDeviceTip(tip));
    ui::GlassCard::Options options;
    options.padding = cardPadding(compact);
    auto *card = new ui::GlassCard(content, options);
    card->setObjectName(QStringLiteral("deviceTips"));
    return card;
}

} // namespace solvane::account
