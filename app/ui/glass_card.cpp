/*
 * Paints glass-like cards and holds the shared routine that draws a BoxDecoration. A GlassCard is
 * a margin around a GlassBox, which holds the child and asks the card for its decoration at every
 * paint, so theme colours are resolved then. When a tap handler is set, a PressableArea goes
 * between the two. GlassPanel is a card built from its own option set.
 */
#include "ui/glass_card.h"

#include "ui/cached_layer.h"
#include "ui/pressable_area.h"
#include "ui/theme_access.h"

#include <QPainter>
#include <QVBoxLayout>

namespace solvane::ui {
namespace {

constexpr double kHighlightBorderOpacity = 0.5;
constexpr qreal kHighlightBorderWidth = 1.5;

// The painted box of the card, with the padding around the child.
class GlassBox : public QWidget {
public:
    GlassBox(QWidget *child, const GlassCard *card)
        : m_card(card)
    {
        auto *layout = new QVBoxLayout(this);
        const QMargins padding = card->options().padding.value_or(QMargins());
        layout->setContentsMargins(padding);
        layout->setSpacing(0);
        if (child)
            layout->addWidget(child);
        followTheme(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        m_layer.paintBox(painter, QPointF(0, 0), QSizeF(size()), m_card->effectiveDecoration());
    }

private:
    // Not owned; it must outlive the box, since each paint calls back into it.
    const GlassCard *m_card;
    CachedLayer m_layer;
};

GlassCard::Options panelToCard(const GlassPanel::Options &o)
{
    // The card's onTap, decoration, borderColor and backgroundColor are not copied and keep their
    // defaults.
    GlassCard::Options card;
    card.padding = o.padding;
    card.margin = o.margin;
    card.borderRadius = o.borderRadius;
    card.isHighlighted = o.isHighlighted;
    card.accentColor = o.accentColor;
    card.blur = o.blur;
    return card;
}

} // namespace

void paintBoxDecoration(QPainter &painter, const QRectF &box, const BoxDecoration &d)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen is centred on its path, so the shape shrinks by half the border width to keep the
    // stroke inside the box. A width of 1.5 gives an inset of 0.75, and a radius of 24 becomes
    // 23.25, which puts the stroke's outer edge back at 24.
    const qreal inset = d.borderColor ? d.borderWidth / 2.0 : 0.0;
    const QRectF shape = box.adjusted(inset, inset, -inset, -inset);
    const qreal radius = qMax<qreal>(0, d.borderRadius - inset);
    // A gradient wins over a plain colour and is given the full box, not the inset shape.
    if (d.gradient)
        painter.setBrush(d.gradient->toGradient(box));
    else if (d.color)
        painter.setBrush(*d.color);
    else
        painter.setBrush(Qt::NoBrush);
    painter.setPen(d.borderColor ? QPen(*d.borderColor, d.borderWidth) : QPen(Qt::NoPen));
    painter.drawRoundedRect(shape, radius, radius);
    painter.restore();
}

GlassCard::GlassCard(QWidget *child, Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(m_options.margin.value_or(QMargins()));
    outer->setSpacing(0);
    // GlassBox reads the card's options in its constructor, so m_options has to be set by now.
    auto *box = new GlassBox(child, this);
    if (m_options.onTap) {
        PressableArea::Options tap;
        tap.onTap = m_options.onTap;
        tap.borderRadius = m_options.borderRadius;
        tap.showFeedback = false;
        outer->addWidget(new PressableArea(box, tap, this));
    } else {
        outer->addWidget(box);
    }
}

GlassCard::GlassCard(QWidget *child, QWidget *parent)
    : GlassCard(child, Options{}, parent)
{
}

BoxDecoration GlassCard::effectiveDecoration() const
{
    // An explicit decoration replaces everything below, including the radius, border and highlight
    // options.
    if (m_options.decoration)
        return *m_options.decoration;
    const AppPalette &palette = appPalette();
    BoxDecoration d;
    d.borderRadius = m_options.borderRadius;
    if (m_options.borderColor) {
        d.borderColor = m_options.borderColor;
    } else if (m_options.isHighlighted) {
        QColor accent = m_options.accentColor.value_or(appColorScheme().primary);
        // 0.5 * 255 is 127.5, rounded to 128; this replaces any alpha the accent colour had.
        accent.setAlpha(qRound(kHighlightBorderOpacity * 255));
        d.borderColor = accent;
    } else {
        d.borderColor = palette.paletteBorderColor();
    }
    // The width depends on the highlight alone, so a highlighted card with its own border colour
    // still gets 1.5.
    d.borderWidth = m_options.isHighlighted ? kHighlightBorderWidth : 1.0;
    if (m_options.backgroundColor)
        d.color = m_options.backgroundColor;
    else
        d.gradient = GradientSpec::topLeftToBottomRight(palette.glassGradientColors());
    return d;
}

GlassPanel::GlassPanel(QWidget *child, Options options, QWidget *parent)
    : GlassCard(child, panelToCard(options), parent)
{
}

GlassPanel::GlassPanel(QWidget *child, QWidget *parent)
    : GlassPanel(child, Options{}, parent)
{
}

} // namespace solvane::ui
