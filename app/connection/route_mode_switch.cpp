/*
 * Draws two checkable buttons side by side for choosing a route mode, with an animated fade
 * between the idle and the selected look. A click only passes the segment's mode to onChange; the
 * selection moves when setRouteMode is called, which updates both segments. Each segment paints
 * from a single progress value between 0 and 1 that drives its fills and its text colour together.
 * The connected state affects nothing but the colours of the selected fill.
 */
#include "connection/route_mode_switch.h"

#include "connection/home_functions.h"
#include "l10n/app_locale.h"
#include "ui/app_colors.h"
#include "ui/app_icons.h"
#include "ui/app_theme.h"
#include "ui/brand_colors.h"
#include "ui/theme_access.h"
#include "ui/theme_provider.h"

#include <QHBoxLayout>
#include <QPainter>

namespace solvane::connection {
namespace {

const QColor kIdleTextLight(0x4A, 0x4A, 0x6A);
const QColor kIdleFillLight(0xF3, 0xF4, 0xF6);
constexpr double kConnectedFillDarkenLight = 0.25;
constexpr qreal kAccentMixToWhite = 0.15;
constexpr int kRouteModeSwitchGlyph = 16;
constexpr int kHeight = 40;
constexpr int kTextSize = 13;
constexpr qreal kRouteModeSwitchRadius = 12;

} // namespace

RouteSegment::RouteSegment(engine::RouteMode mode, const QString &text, QWidget *parent)
    : QAbstractButton(parent)
    , m_mode(mode)
{
    setLabel(text);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFont(ui::appFont(kTextSize, 600));
    m_progress.setDuration(kTransitionMs);
    m_progress.setStartValue(0.0);
    // Start and end are both 0, so the segment reads as unselected until setSelected is first
    // called with true.
    m_progress.setEndValue(0.0);
    connect(&m_progress, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    ui::followTheme(this);
}

void RouteSegment::setLabel(const QString &text)
{
    setText(text);
    setAccessibleName(text);
    // sizeHint depends on the text's width, so the layout has to ask for it again.
    updateGeometry();
}

void RouteSegment::setSelected(bool selected)
{
    setChecked(selected);
    const qreal target = selected ? 1.0 : 0.0;
    // qFuzzyCompare does not work against 0, so both sides are shifted by 1: an end of 0 and a
    // target of 0 compare as 1 and 1. A fade already heading for the target runs on instead of
    // starting over.
    if (qFuzzyCompare(m_progress.endValue().toReal() + 1, target + 1))
        return;
    m_progress.stop();
    // Starts from the value now shown, so a change of mind in mid-fade does not jump: deselecting
    // at 0.4 runs from 0.4 to 0. With no current value it starts from the opposite end.
    m_progress.setStartValue(m_progress.currentValue().isValid() ? m_progress.currentValue() : QVariant(1.0 - target));
    m_progress.setEndValue(target);
    m_progress.start();
}

void RouteSegment::setConnected(bool connected)
{
    if (connected == m_connected)
        return;
    m_connected = connected;
    update();
}

qreal RouteSegment::selectionProgress() const
{
    // When the animation is not running the end value counts, which gives exactly 0 or 1.
    return m_progress.state() == QAbstractAnimation::Running ? m_progress.currentValue().toReal()
                                                             : m_progress.endValue().toReal();
}

QSize RouteSegment::sizeHint() const
{
    // A text 50 wide gives 16 + 8 + 50 + 32 = 106: glyph, gap, text and room at the sides.
    return {kRouteModeSwitchGlyph + 8 + QFontMetrics(font()).horizontalAdvance(text()) + 32, kHeight};
}

void RouteSegment::paintEvent(QPaintEvent *)
{
    const bool light = ui::isLightTheme();
    const qreal t = selectionProgress();
    const QColor idleText = light ? kIdleTextLight : ui::appColorScheme().onSurfaceVariant;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset of one pixel leaves room for the outer half of the 1.5 wide focus ring, which is
    // drawn centred on this edge.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.setPen(Qt::NoPen);
    if (light) {
        QColor idleFill = kIdleFillLight;
        // Fades out as the selected fill fades in: at t = 0.25 the idle fill has alpha 0.75 and
        // the selected one opacity 0.25.
        idleFill.setAlphaF(1.0 - t);
        painter.setBrush(idleFill);
        painter.drawRoundedRect(box, kRouteModeSwitchRadius, kRouteModeSwitchRadius);
    }
    if (t > 0) {
        QLinearGradient fill;
        if (m_connected) {
            // On the light theme the accent is darkened so that the white text stands out from it.
            QColor accent = brandAccentColor(ui::ThemeProvider::instance().branding());
            if (light)
                accent = QColor::fromRgba(ui::darkenColor(accent.rgba(), kConnectedFillDarkenLight));
            fill = QLinearGradient(box.topLeft(), box.bottomRight());
            fill.setColorAt(0, accent);
            fill.setColorAt(1, ui::lerpColor(accent, Qt::white, kAccentMixToWhite));
        } else {
            fill = ui::appColors().primaryGradient.toGradient(box);
        }
        painter.setOpacity(t);
        painter.setBrush(fill);
        painter.drawRoundedRect(box, kRouteModeSwitchRadius, kRouteModeSwitchRadius);
        // Restored so that the glyph, the text and the focus ring are not faded along with the
        // fill.
        painter.setOpacity(1.0);
    }
    const QColor content = ui::lerpColor(idleText, Qt::white, t);
    const int textWidth = QFontMetrics(font()).horizontalAdvance(text());
    // Centres glyph, gap and text as one block: around a centre of 100 with a text 50 wide, it
    // starts at 100 - 74 / 2 = 63 and the text at 87.
    const qreal left = box.center().x() - (kRouteModeSwitchGlyph + 8 + textWidth) / 2.0;
    ui::paintAppIcon(painter, QRectF(left, box.center().y() - kRouteModeSwitchGlyph / 2.0, kRouteModeSwitchGlyph, kRouteModeSwitchGlyph),
                        m_mode == engine::RouteMode::global ? ui::AppIcon::globe : ui::AppIcon::route, content);
    painter.setPen(content);
    painter.drawText(QRectF(left + kRouteModeSwitchGlyph + 8, box.top(), textWidth + 2, box.height()), Qt::AlignVCenter | Qt::AlignLeft,
                     text());
    if (hasFocus()) {
        painter.setPen(QPen(ui::appColorScheme().primary, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box, kRouteModeSwitchRadius, kRouteModeSwitchRadius);
    }
}

RouteModeSwitch::RouteModeSwitch(std::function<void(engine::RouteMode)> onChange, QWidget *parent)
    : QWidget(parent)
    , m_global(new RouteSegment(engine::RouteMode::global, l10n::appL10n().globalMode()))
    , m_rule(new RouteSegment(engine::RouteMode::rule, l10n::appL10n().ruleMode()))
{
    ui::followLocale(this, [this] {
        m_global->setLabel(l10n::appL10n().globalMode());
        m_rule->setLabel(l10n::appL10n().ruleMode());
    });
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // The segments were created without a parent; adding them to the row's layout makes this
    // switch their owner.
    for (RouteSegment *segment : {m_global, m_rule}) {
        row->addWidget(segment, 1);
        // clicked, unlike toggled, does not fire when setRouteMode changes the check from code, so
        // onChange is not called back in a loop.
        connect(segment, &QAbstractButton::clicked, this, [segment, onChange] {
            if (onChange)
                onChange(segment->mode());
        });
    }
}

void RouteModeSwitch::setRouteMode(engine::RouteMode mode)
{
    // Both segments are told on each call, so the old one fades out while the new one fades in.
    m_global->setSelected(mode == engine::RouteMode::global);
    m_rule->setSelected(mode == engine::RouteMode::rule);
}

void RouteModeSwitch::setConnected(bool connected)
{
    m_global->setConnected(connected);
    m_rule->setConnected(connected);
}

} // namespace solvane::connection
