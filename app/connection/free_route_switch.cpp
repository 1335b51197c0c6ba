/*
 * Paints a two-way choice as a track with a raised plate and reports taps on it. A tap does not
 * change the mode here: it goes to the callback, and the plate moves once setMode() is called with
 * the new mode. From there SlidingValue supplies the plate's position between 0 (rule) and 1
 * (global) for each repaint.
 */
#include "connection/free_route_switch.h"

#include "connection/free_mode_glyphs.h"
#include "connection/free_mode_widgets.h"
#include "l10n/app_locale.h"
#include "ui/app_theme.h"
#include "ui/theme_access.h"

#include <QMouseEvent>
#include <QPainter>

namespace solvane::connection {
namespace {

constexpr qreal kTrackRadius = 14;
constexpr qreal kInset = 4;
constexpr qreal kFreeRouteSwitchGlyph = 16;
constexpr qreal kShadowOffset = 1.5;

} // namespace

FreeRouteSwitch::FreeRouteSwitch(std::function<void(engine::RouteMode)> onChanged, QWidget *parent)
    : QWidget(parent)
    , m_onChanged(std::move(onChanged))
    , m_slide(new SlidingValue(kSlideMs, this))
{
    setFixedHeight(kHeight);
    setCursor(Qt::PointingHandCursor);
    ui::followTheme(this);
}

void FreeRouteSwitch::setMode(engine::RouteMode mode)
{
    // Setting the same mode again must not restart a slide that is under way.
    if (mode == m_mode)
        return;
    // Changes at once, so the labels swap colour and weight immediately while the plate is still
    // moving.
    m_mode = mode;
    m_slide->slideTo(positionOf(mode));
    update();
}

QRect FreeRouteSwitch::segmentRect(engine::RouteMode mode) const
{
    // With an odd width the spare pixel goes to global: 321 splits into 160 and 161, with no gap
    // between the halves.
    const int half = width() / 2;
    return mode == engine::RouteMode::global ? QRect(half, 0, width() - half, height()) : QRect(0, 0, half, height());
}

void FreeRouteSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool light = ui::isLightTheme();
    const ui::AppPalette &palette = ui::appPalette();

    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.subtleFillColor());
    painter.drawRoundedRect(QRectF(rect()), kTrackRadius, kTrackRadius);

    // At 320 px wide each segment is (320 - 8) / 2 = 156, so the plate's left edge runs from 4 to
    // 160 and is at 82 halfway.
    const qreal segmentWidth = (width() - 2 * kInset) / 2.0;
    const qreal position = m_slide->value();
    const QRectF raised(kInset + position * segmentWidth, kInset, segmentWidth, height() - 2 * kInset);
    // Track radius less inset, 14 - 4 = 10, keeps the plate's corners concentric with the track's.
    const qreal radius = kTrackRadius - kInset;
    // The shadow is painted first, so that the plate lies on top of it.
    painter.setBrush(QColor(0, 0, 0, light ? 20 : 40));
    painter.drawRoundedRect(raised.translated(0, kShadowOffset), radius, radius);
    painter.setBrush(light ? QColor(Qt::white) : QColor(255, 255, 255, 31));
    painter.drawRoundedRect(raised, radius, radius);

    const auto &texts = l10n::appL10n();
    for (const engine::RouteMode mode : {engine::RouteMode::rule, engine::RouteMode::global}) {
        const bool current = mode == m_mode;
        const QColor color = current ? palette.textPrimaryColor() : palette.textSecondaryColor();
        const QString label = mode == engine::RouteMode::global ? texts.globalMode() : texts.ruleMode();
        const QFont font = ui::appFont(13, current ? 600 : 400);
        const qreal labelWidth = QFontMetricsF(font).horizontalAdvance(label);
        // Uses the segment's fixed position, not the sliding one, so the labels stay in place
        // while the plate passes beneath them.
        const QRectF segment(kInset + positionOf(mode) * segmentWidth, 0, segmentWidth, height());
        const qreal x = segment.center().x() - (kFreeRouteSwitchGlyph + 6 + labelWidth) / 2;
        paintFreeGlyph(painter, QRectF(x, (height() - kFreeRouteSwitchGlyph) / 2, kFreeRouteSwitchGlyph, kFreeRouteSwitchGlyph),
                       mode == engine::RouteMode::global ? FreeGlyph::globe : FreeGlyph::route, color);
        painter.setFont(font);
        painter.setPen(color);
        painter.drawText(QRectF(x + kFreeRouteSwitchGlyph + 6, 0, labelWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, label);
    }
}

void FreeRouteSwitch::mouseReleaseEvent(QMouseEvent *event)
{
    // Qt sends the release to the widget that was pressed even when the pointer has left it;
    // letting go outside cancels the tap.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    const engine::RouteMode tapped =
        segmentRect(engine::RouteMode::global).contains(event->position().toPoint()) ? engine::RouteMode::global
                                                                                     : engine::RouteMode::rule;
    // Also called when the tapped mode is already current, so the receiver has to cope with a
    // repeat.
    if (m_onChanged)
        m_onChanged(tapped);
}

} // namespace solvane::connection
