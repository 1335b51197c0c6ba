/*
 * Builds the sidebar once and afterwards only rewrites its texts, colours and icons. The
 * constructor stacks brand tile, five tab entries, theme card, status chip and footer; the builder
 * methods keep pointers to the labels that change. setState() stores the shell's values and
 * refresh() applies them together with the current language and theme, so a theme change can
 * redraw from the stored state. Clicks leave as tabChosen() or themeToggleRequested(), and the
 * selection moves when a new state comes back.
 */
#include "shell/shell_sidebar.h"

#include "l10n/app_locale.h"
#include "shell/settings_widgets.h"
#include "shell/shell_nav_item.h"
#include "ui/app_palette.h"
#include "ui/glass_card.h"
#include "ui/pressable_area.h"
#include "ui/shell_glyphs.h"
#include "ui/theme_access.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace solvane::shell {
namespace {

constexpr int kBrandTileHeight = 56;
constexpr int kDotSize = 8;
// The status chip's colour while a connection is being made or not there.
const QColor kIdleGrey(0x9C, 0xA3, 0xAF);

// palette() yields a shared value, so the copy is changed and set back; the label's other colours
// stay as they are.
void setTextColor(QLabel *label, const QColor &color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

QLabel *textLabel(int pixelSize, int weight, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // Without this QLabel guesses the format, and a brand name that looks like markup would be
    // rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    label->setFont(font);
    return label;
}

QPixmap dot(const QColor &color)
{
    // Drawn at 16 by 16 pixels and shown at 8 by 8, which keeps the circle sharp on high-density
    // screens.
    QPixmap pixmap(kDotSize * 2, kDotSize * 2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(0, 0, kDotSize * 2, kDotSize * 2));
    painter.end();
    // Set after painting: with the ratio already at 2, the painter would work in 8-unit
    // coordinates and the 16-unit circle would be cut off.
    pixmap.setDevicePixelRatio(2.0);
    return pixmap;
}

// The brand gradient behind the app name.
class BrandTile : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        ui::BoxDecoration decoration;
        // Read at each paint, so the tile takes the new gradient at the next repaint after a theme
        // change.
        decoration.gradient = ui::appColors().primaryGradient;
        decoration.borderRadius = 14;
        ui::paintBoxDecoration(painter, QRectF(rect()), decoration);
    }
};

ui::GlassPanel *roundedPanel(QWidget *body)
{
    ui::GlassPanel::Options options;
    // No padding here, because the bodies' own layouts bring their margins.
    options.padding = QMargins();
    options.borderRadius = 12;
    return new ui::GlassPanel(body, options);
}

} // namespace

ShellSidebar::ShellSidebar(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("shellSidebar"));
    setFixedWidth(kWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 16, 12, 12);
    column->setSpacing(4);
    column->addWidget(brandTile());
    column->addSpacing(16);
    // Position is the tab index, so this order must match the navigator's tabs and the labels in
    // refresh().
    const ui::ShellGlyph glyphs[] = {ui::ShellGlyph::home, ui::ShellGlyph::card, ui::ShellGlyph::gift, ui::ShellGlyph::megaphone,
                                 ui::ShellGlyph::person};
    for (int index = 0; index < 5; ++index) {
        // The index is captured by value; a reference would be read after the loop variable is
        // gone.
        auto *item = new ShellNavItem(glyphs[index], [this, index] { Q_EMIT tabChosen(index); }, this);
        item->setObjectName(QStringLiteral("navItem%1").arg(index));
        m_items.append(item);
        // The stretch goes in before the last entry, which pushes the profile entry and all that
        // follows it to the bottom.
        if (index == 4)
            column->addStretch(1);
        column->addWidget(item);
    }
    column->addSpacing(8);
    // themeCardBody() also creates the icon, title and chip that refresh() writes to.
    m_themeCard =
        new ui::PressableArea(themeCardBody(), pressableOptions([this] { Q_EMIT themeToggleRequested(); }, QString(), 12));
    m_themeCard->setObjectName(QStringLiteral("themeCard"));
    column->addWidget(m_themeCard);
    column->addWidget(statusChip());
    column->addWidget(footer());
    ui::followTheme(this, [this] { refresh(); });
    // Must come after the builders, since it uses the labels they create. It fills in the default
    // state until the first setState().
    refresh();
}

QWidget *ShellSidebar::brandTile()
{
    auto *tile = new BrandTile(this);
    tile->setFixedHeight(kBrandTileHeight);
    auto *row = new QHBoxLayout(tile);
    row->setContentsMargins(16, 0, 16, 0);
    m_brandName = textLabel(18, 700, tile);
    m_brandName->setObjectName(QStringLiteral("brandName"));
    setTextColor(m_brandName, Qt::white);
    row->addWidget(m_brandName);
    return tile;
}

QWidget *ShellSidebar::themeCardBody()
{
    // Created without a parent and handed to the glass panel by roundedPanel().
    auto *body = new QWidget;
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(8);
    m_themeIcon = new QLabel(body);
    row->addWidget(m_themeIcon);
    m_themeTitle = textLabel(13, 500, body);
    // The stretch gives the title the spare width and keeps the chip at the right edge.
    row->addWidget(m_themeTitle, 1);
    m_themeChip = textLabel(11, 500, body);
    m_themeChip->setContentsMargins(8, 3, 8, 3);
    row->addWidget(m_themeChip);
    return roundedPanel(body);
}

QWidget *ShellSidebar::statusChip()
{
    auto *body = new QWidget;
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(10);
    m_statusDot = new QLabel(body);
    row->addWidget(m_statusDot);
    // Caption and state text are stacked without a gap beside the dot; refresh() fills both, so
    // the chip has no text until then.
    auto *lines = new QVBoxLayout;
    lines->setSpacing(0);
    m_statusCaption = textLabel(11, 400, body);
    m_statusText = textLabel(13, 600, body);
    m_statusText->setObjectName(QStringLiteral("statusText"));
    lines->addWidget(m_statusCaption);
    lines->addWidget(m_statusText);
    row->addLayout(lines, 1);
    return roundedPanel(body);
}

QWidget *ShellSidebar::footer()
{
    auto *body = new QWidget(this);
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(4, 6, 4, 0);
    QLabel *version = textLabel(11, 400, body);
    version->setObjectName(QStringLiteral("versionLabel"));
    // The two literals are joined at compile time, so SOLVANE_VERSION must be a quoted string.
    version->setText(QStringLiteral("Version " SOLVANE_VERSION));
    QLabel *build = textLabel(11, 400, body);
    build->setText(QStringLiteral("Build ") + QLatin1String(kBuildNumber));
    row->addWidget(version);
    row->addStretch(1);
    row->addWidget(build);
    for (QLabel *label : {version, build})
        setTextColor(label, ui::appPalette().textSecondaryColor());
    return body;
}

void ShellSidebar::setState(const State &state)
{
    // Kept as a copy, because refresh() also runs on a theme change, when no new state is passed.
    m_state = state;
    refresh();
}

QString ShellSidebar::themeChipText() const { return m_themeChip->text(); }
QString ShellSidebar::statusText() const { return m_statusText->text(); }

void ShellSidebar::refresh()
{
    using connection::ShellStatus;
    const l10n::AppLocalizations &texts = l10n::appL10n();
    const ui::AppPalette &palette = ui::appPalette();
    const ui::AppColors colors = ui::appColors();
    const bool light = ui::isLightTheme();
    m_brandName->setText(m_state.appName);

    // Looked up on each refresh, so the entries take the current language. There must be a label
    // for every entry in m_items, in tab order.
    const QString labels[] = {texts.connect(), texts.subscription(), texts.invite(), texts.announcement(),
                              texts.profile()};
    for (int index = 0; index < m_items.size(); ++index) {
        m_items[index]->setLabel(labels[index]);
        // With currentTab at 2 only the third entry is selected. Entries whose selection is
        // unchanged ignore the call, so a refresh starts no needless fade.
        m_items[index]->setSelected(index == m_state.currentTab);
    }
    const bool connected = m_state.status == ShellStatus::connected;
    // The default QColor is invalid, which removes the dot when the connection ends.
    m_items[0]->setDotColor(connected ? colors.successColor : QColor());

    m_themeIcon->setPixmap(ui::shellGlyphIcon(light ? ui::ShellGlyph::sun : ui::ShellGlyph::moon, ui::appColorScheme().primary, 18)
                               .pixmap(18, 18));
    m_themeTitle->setText(texts.theme());
    setTextColor(m_themeTitle, palette.textPrimaryColor());
    m_themeChip->setText(light ? texts.lightMode() : texts.darkMode());
    setTextColor(m_themeChip, ui::appColorScheme().primary);
    // Built after the chip's text is set, because it reads that text back. The card draws title
    // and chip separately, and this joins them for assistive tools.
    m_themeCard->setAccessibleName(texts.theme() + QStringLiteral(": ") + m_themeChip->text());

    QColor stateColor = kIdleGrey;
    QString stateText = texts.disconnected();
    // Connected is tested first and wins over busy, so the chip stays on the success colour while
    // other work runs. Next, busy or connecting shows the primary colour; what is left is grey and
    // disconnected.
    if (connected) {
        stateColor = colors.successColor;
        stateText = texts.connected();
    } else if (m_state.busy || m_state.status == ShellStatus::connecting) {
        stateColor = ui::appColorScheme().primary;
        stateText = texts.connecting();
    }
    // Dot and state text share one colour and are set together, so they cannot disagree.
    m_statusDot->setPixmap(dot(stateColor));
    m_statusCaption->setText(texts.vpn());
    setTextColor(m_statusCaption, palette.textSecondaryColor());
    m_statusText->setText(stateText);
    setTextColor(m_statusText, stateColor);
}

void ShellSidebar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const ui::AppPalette &palette = ui::appPalette();
    painter.fillRect(rect(), palette.glassTintColor());
    painter.setPen(palette.paletteBorderColor());
    // QRect's right edge is inclusive, at width() - 1, so the line falls on the last pixel column
    // inside the widget. It is drawn after the fill, which would otherwise cover it.
    painter.drawLine(rect().topRight(), rect().bottomRight());
}

} // namespace solvane::shell
