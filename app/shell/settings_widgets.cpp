/*
 * Draws the settings page's choice chips and on/off switch, and builds its section cards, tappable
 * rows and danger button from labels, glyphs and card widgets. The chip and the switch hold their
 * own state: a left-button release can run the stored callback, and their setters repaint only on
 * a real change. The builder functions keep no state; they fill a body widget, wrap it in a card
 * and return that to the caller. The painted controls read their colours at each paint, the
 * builders once, when the card is made.
 */
#include "shell/settings_widgets.h"

#include "ui/app_colors.h"
#include "ui/app_palette.h"
#include "ui/brand_colors.h"
#include "ui/glass_card.h"
#include "ui/pressable_area.h"
#include "ui/settings_section_icon.h"
#include "ui/theme_access.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace solvane::shell {
namespace {

constexpr int kChipRadius = 12;
constexpr int kChipGlyph = 20;
// On the light theme the chosen chip's brand gradient is darkened so that its
// white text stands out from the gradient's light end too.
constexpr double kChosenChipDarkenLight = 0.3;

// Works on a copy, so the gradient held by the app colours stays as it is. The dark theme gets it
// unchanged; on the light one each stop is darkened by the same factor.
ui::GradientSpec chosenChipGradient()
{
    ui::GradientSpec gradient = ui::appColors().primaryGradient;
    if (ui::isLightTheme()) {
        for (QColor &color : gradient.colors)
            color = QColor::fromRgba(ui::darkenColor(color.rgba(), kChosenChipDarkenLight));
    }
    return gradient;
}

// One colour gives the whole tile: the glyph takes it as passed, the fill gets 12 percent opacity
// and the border 30 percent.
ui::SettingsSectionIcon *sectionIcon(ui::ShellGlyph glyph, const QColor &color, QWidget *parent)
{
    QColor fill = color;
    fill.setAlphaF(0.12);
    QColor border = color;
    border.setAlphaF(0.3);
    return new ui::SettingsSectionIcon(ui::shellGlyphIcon(glyph, color), {color, fill, border}, parent);
}

// The text format is plain, so angle brackets in a passed string are shown as typed and not read
// as markup. The weight is on Qt's 1 to 1000 scale, where 400 is normal and 600 is demi-bold.
QLabel *plainLabel(const QString &text, int pixelSize, int weight, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

} // namespace

ui::PressableArea::Options pressableOptions(std::function<void()> onTap, const QString &semanticLabel, qreal radius,
                                        int minSize)
{
    ui::PressableArea::Options options;
    options.onTap = std::move(onTap);
    options.semanticLabel = semanticLabel;
    options.borderRadius = radius;
    options.minSize = minSize;
    return options;
}

ChoiceChip::ChoiceChip(Content content, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent)
    , m_content(std::move(content))
    , m_onTap(std::move(onTap))
{
    // Both parameters have been moved from by now, so the body has to read the members.
    setAccessibleName(m_content.semanticLabel);
    setCursor(m_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ui::followTheme(this);
}

void ChoiceChip::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

// Leaves the selection as it is: the owner's callback decides whether this chip becomes the chosen
// one and calls setSelected. Without a callback nothing happens.
void ChoiceChip::activate()
{
    if (m_onTap)
        m_onTap();
}

// The width follows the label alone, so a long description does not widen the chip but wraps when
// painted. A described chip adds the glyph's 20 pixels: a label measuring 60 asks for 60 + 32 + 20
// = 112. The heights have to leave room for the offsets used in paintEvent.
QSize ChoiceChip::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int text = metrics.horizontalAdvance(m_content.label) + 32;
    switch (m_content.shape) {
    case Shape::label:
        return {text, 38};
    case Shape::iconAbove:
        return {text, 68};
    case Shape::described:
        return {text + kChipGlyph, 76};
    }
    // Reached only for a value outside the enum, which then gets the plain label's size.
    return {text, 38};
}

void ChoiceChip::mouseReleaseEvent(QMouseEvent *event)
{
    // The release must fall inside the chip, so dragging off it before letting go cancels the tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        activate();
}

void ChoiceChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ui::AppPalette &palette = ui::appPalette();
    // Half a pixel in on each side puts the edges on pixel centres, which keeps a one-pixel border
    // sharp and inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    ui::BoxDecoration decoration;
    decoration.borderRadius = kChipRadius;
    if (m_selected) {
        decoration.gradient = chosenChipGradient();
        decoration.borderColor = ui::appColorScheme().primary;
    } else {
        decoration.color = palette.subtleFillColor();
        decoration.borderColor = palette.paletteBorderColor();
    }
    ui::paintBoxDecoration(painter, box, decoration);

    const QColor text = m_selected ? QColor(Qt::white) : palette.textSecondaryColor();
    QFont labelFont = font();
    labelFont.setPixelSize(13);
    labelFont.setWeight(m_selected ? QFont::DemiBold : QFont::Normal);
    painter.setFont(labelFont);
    painter.setPen(text);
    const QRectF inner = box.adjusted(10, 8, -10, -8);
    switch (m_content.shape) {
    case Shape::label:
        painter.drawText(inner, Qt::AlignCenter, m_content.label);
        break;
    case Shape::iconAbove: {
        // At the hinted height of 68 the inner box runs from 8.5 to 59.5, the glyph from 10.5 to
        // 30.5, and the label gets the 25 pixels from 34.5 down.
        const QRectF icon(inner.center().x() - kChipGlyph / 2.0, inner.top() + 2, kChipGlyph, kChipGlyph);
        // The label's place is worked out from the glyph's box, so a chip without a glyph keeps
        // that space empty and lines up with its neighbours.
        if (m_content.glyph)
            ui::paintShellGlyph(painter, icon, *m_content.glyph, text);
        painter.drawText(QRectF(inner.left(), icon.bottom() + 4, inner.width(), inner.bottom() - icon.bottom() - 4),
                         Qt::AlignHCenter | Qt::AlignTop, m_content.label);
        break;
    }
    case Shape::described: {
        const QRectF icon(inner.left(), inner.top() + 2, kChipGlyph, kChipGlyph);
        if (m_content.glyph)
            ui::paintShellGlyph(painter, icon, *m_content.glyph, text);
        const QRectF textBox = inner.adjusted(kChipGlyph + 8, 0, 0, 0);
        painter.drawText(textBox, Qt::AlignLeft | Qt::AlignTop, m_content.label);
        // Starts from the label's font but resets the weight, so a selected chip has a bolder
        // label and not a bolder description.
        QFont small = labelFont;
        small.setPixelSize(11);
        small.setWeight(QFont::Normal);
        painter.setFont(small);
        QColor muted = text;
        muted.setAlphaF(0.8);
        painter.setPen(muted);
        // The description begins 20 pixels below the label's top. At the hinted height of 76 that
        // leaves 39 pixels for its wrapped lines.
        painter.drawText(textBox.adjusted(0, 20, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                         m_content.description);
        break;
    }
    }
}

ToggleSwitch::ToggleSwitch(std::function<void(bool)> onToggled, QWidget *parent)
    : QWidget(parent)
    , m_onToggled(std::move(onToggled))
{
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    ui::followTheme(this);
}

// Does not call the callback, so an owner can put a stored value into the switch without having it
// reported back as a user's change.
void ToggleSwitch::setOn(bool on)
{
    if (m_on == on)
        return;
    m_on = on;
    update();
}

// The state changes before the callback runs, so the callback receives the new value and isOn
// already agrees with it.
void ToggleSwitch::toggle()
{
    setOn(!m_on);
    if (m_onToggled)
        m_onToggled(m_on);
}

void ToggleSwitch::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        toggle();
}

void ToggleSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // At the fixed size of 44 by 24 the track is 42 by 22 and the knob 18 across. The knob's left
    // edge is then at 3 when off and at 43 - 18 - 2 = 23 when on, a gap of 2 to the track's end
    // either way.
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_on ? ui::appColorScheme().primary : ui::appPalette().paletteBorderColor());
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const qreal knob = track.height() - 4;
    const qreal x = m_on ? track.right() - knob - 2 : track.left() + 2;
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
}

QLabel *makeSectionTitle(const QString &text, QWidget *parent)
{
    auto *label = plainLabel(text, 18, 600, ui::appPalette().textPrimaryColor(), parent);
    label->setContentsMargins(4, 8, 4, 0);
    return label;
}

// The title and icon colours are fixed when the card is built, so a card has to be built again to
// take on another theme's colours.
QWidget *makeSettingsCard(ui::ShellGlyph glyph, const QString &title, QWidget *content, QWidget *parent)
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(sectionIcon(glyph, ui::appColorScheme().primary, body));
    header->addWidget(plainLabel(title, 15, 600, ui::appPalette().textPrimaryColor(), body), 1);
    column->addLayout(header);
    // The layout belongs to body, so this makes content a child of body whatever parent it had
    // before.
    column->addWidget(content);
    ui::GlassPanel::Options options;
    options.padding = QMargins(16, 16, 16, 16);
    return new ui::GlassPanel(body, options, parent);
}

QWidget *makeActionCard(ui::ShellGlyph glyph, const QColor &iconColor, const QString &title, const QString &subtitle,
                        std::function<void()> onTap, QWidget *parent)
{
    auto *body = new QWidget;
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(12);
    row->addWidget(sectionIcon(glyph, iconColor, body));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(plainLabel(title, 15, 600, ui::appPalette().textPrimaryColor(), body));
    QLabel *sub = plainLabel(subtitle, 12, 400, ui::appPalette().textSecondaryColor(), body);
    // The name lets the subtitle be found among the card's other labels.
    sub->setObjectName(QStringLiteral("subtitle"));
    sub->setWordWrap(true);
    texts->addWidget(sub);
    row->addLayout(texts, 1);
    auto *chevron = new QLabel(body);
    chevron->setPixmap(ui::shellGlyphIcon(ui::ShellGlyph::chevronRight, ui::appPalette().textSecondaryColor(), 18).pixmap(18, 18));
    row->addWidget(chevron);
    // The pressable area wraps the whole padded row and the card adds no padding of its own, so a
    // tap near the edge counts too. The title doubles as the accessible label.
    auto *pressable = new ui::PressableArea(body, pressableOptions(std::move(onTap), title, 16));
    ui::GlassCard::Options options;
    options.padding = QMargins();
    return new ui::GlassCard(pressable, options, parent);
}

QWidget *makeDangerButton(const QString &text, const QString &semanticLabel, std::function<void()> onTap, QWidget *parent)
{
    const ui::ColorScheme scheme = ui::appColorScheme();
    // A scheme may leave the container colours unset, which isValid tells. Fill and content fall
    // back separately, each to its plain error counterpart, so a scheme should set both container
    // colours or neither to keep a matching pair.
    const QColor fill = scheme.errorContainer.isValid() ? scheme.errorContainer : scheme.error;
    const QColor content = scheme.onErrorContainer.isValid() ? scheme.onErrorContainer : scheme.onError;
    auto *body = new QWidget;
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(16, 12, 16, 12);
    // This stretch and the one after the text share the spare width equally, which keeps icon and
    // text centred together.
    row->addStretch();
    auto *icon = new QLabel(body);
    icon->setPixmap(ui::shellGlyphIcon(ui::ShellGlyph::trash, content, 18).pixmap(18, 18));
    row->addWidget(icon);
    row->addWidget(plainLabel(text, 15, 600, content, body));
    row->addStretch();
    auto *pressable = new ui::PressableArea(body, pressableOptions(std::move(onTap), semanticLabel, 12));
    ui::BoxDecoration decoration;
    decoration.color = fill;
    decoration.borderColor = scheme.error;
    decoration.borderRadius = 12;
    ui::GlassCard::Options options;
    options.padding = QMargins();
    options.decoration = decoration;
    return new ui::GlassCard(pressable, options, parent);
}

} // namespace solvane::shell
