/*
 * Turns mouse, keyboard and accessibility input into a call of onTap, and draws the hover, press
 * and focus feedback. The three routes end in activate(), and the presence of onTap decides
 * whether it does anything. The event handlers keep the pressed, hovered and focus flags and ask
 * for a repaint; paintFeedback() reads those flags later. An accessible class in this file
 * presents a labelled area as a button and reads the area's options at each query.
 */
#include "ui/pressable_area.h"

#include "ui/theme_access.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace solvane::ui {
namespace {

constexpr double kHoverInk = 0.06;
constexpr double kPressInk = 0.12;
constexpr double kFocusRingOpacity = 0.6;

class PressableAccessible : public QAccessibleWidget {
public:
    explicit PressableAccessible(PressableArea *area)
        : QAccessibleWidget(area, QAccessible::Button, area->options().semanticLabel)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        // Read from the area each time, so a label changed by setSemanticLabel() is answered
        // without building a new interface.
        if (t == QAccessible::Name)
            return area()->options().semanticLabel;
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.disabled = !area()->isInteractive();
        s.focusable = area()->isInteractive();
        return s;
    }

    QStringList actionNames() const override
    {
        return area()->isInteractive() ? QStringList{pressAction()} : QStringList{};
    }

    void doAction(const QString &name) override
    {
        // The state needs no check here: activate() does nothing without onTap.
        if (name == pressAction())
            area()->activate();
    }

private:
    // The cast holds because pressableFactory() builds this class only for objects that passed its
    // qobject_cast.
    PressableArea *area() const { return static_cast<PressableArea *>(widget()); }
};

QAccessibleInterface *pressableFactory(const QString &, QObject *object)
{
    auto *area = qobject_cast<PressableArea *>(object);
    // Null lets Qt go on to its other factories, so an area without a label gets no button role
    // from here.
    if (!area || area->options().semanticLabel.isEmpty())
        return nullptr;
    return new PressableAccessible(area);
}

void installAccessibleFactory()
{
    // A static initialiser runs once, so the factory is registered with the first area built and
    // not again.
    static const bool installed = [] {
        QAccessible::installFactory(pressableFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace

// The layout makes the child a child widget of this area, which then deletes it. A null child
// leaves the area empty.
PressableArea::PressableArea(QWidget *child, Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_child(child)
{
    installAccessibleFactory();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (m_child)
        layout->addWidget(m_child);
    if (m_options.minSize > 0)
        setMinimumSize(m_options.minSize, m_options.minSize);
    setAttribute(Qt::WA_Hover);
    updateInteraction();
}

PressableArea::PressableArea(QWidget *child, QWidget *parent)
    : PressableArea(child, Options{}, parent)
{
}

void PressableArea::setOnTap(std::function<void()> onTap)
{
    m_options.onTap = std::move(onTap);
    updateInteraction();
}

void PressableArea::setSemanticLabel(const QString &label)
{
    if (label == m_options.semanticLabel)
        return;
    m_options.semanticLabel = label;
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

void PressableArea::updateInteraction()
{
    setFocusPolicy(isInteractive() ? Qt::StrongFocus : Qt::NoFocus);
    if (isInteractive())
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    // A press must not outlive its callback: left set, it would show as pressed again as soon as a
    // new onTap arrives.
    if (!isInteractive()) {
        m_pressed = false;
        m_hovered = false;
    }
    update();
}

void PressableArea::activate()
{
    if (!isInteractive())
        return;
    // The callback may close the dialog that owns this area: copy it first.
    const auto onTap = m_options.onTap;
    onTap();
}

void PressableArea::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintFeedback(painter);
}

void PressableArea::paintFeedback(QPainter &painter)
{
    if (!m_options.showFeedback || !isInteractive())
        return;
    // A press wins over hovering. With no ink the painting still goes on if the focus ring is due.
    const double ink = m_pressed ? kPressInk : (m_hovered ? kHoverInk : 0.0);
    if (ink <= 0.0 && !m_keyboardFocus)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // In a 40 by 40 area this box runs from 0.5 to 39.5. The ring's box is inset again, to 1 and
    // 39, so its 1.5 wide pen covers 0.25 to 39.75 and is not cut off at the edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = m_options.borderRadius;
    QColor tone = appPalette().textPrimaryColor();
    if (ink > 0.0) {
        tone.setAlphaF(float(ink));
        painter.setPen(Qt::NoPen);
        painter.setBrush(tone);
        painter.drawRoundedRect(box, radius, radius);
    }
    if (m_keyboardFocus) {
        QColor ring = appColorScheme().primary;
        ring.setAlphaF(float(kFocusRingOpacity));
        painter.setPen(QPen(ring, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }
    painter.restore();
}

void PressableArea::mousePressEvent(QMouseEvent *event)
{
    if (!isInteractive() || event->button() != Qt::LeftButton) {
        // An ignored mouse event travels on to the parent widget, so a disabled area leaves the
        // click to what lies around it.
        event->ignore();
        return;
    }
    m_pressed = true;
    update();
}

void PressableArea::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressed || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // The flag and the repaint come before activate(), because the callback may destroy this
    // object; no member is touched after it.
    m_pressed = false;
    update();
    // Letting go outside the area drops the press without a tap.
    if (rect().contains(event->position().toPoint()))
        activate();
}

void PressableArea::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (isInteractive() && (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)) {
        activate();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PressableArea::enterEvent(QEnterEvent *event)
{
    m_hovered = isInteractive();
    update();
    QWidget::enterEvent(event);
}

void PressableArea::leaveEvent(QEvent *event)
{
    m_hovered = false;
    // With the press cleared, a release that arrives after the pointer has left is ignored.
    m_pressed = false;
    update();
    QWidget::leaveEvent(event);
}

void PressableArea::focusInEvent(QFocusEvent *event)
{
    // Strong focus also comes from a click, and that must not show the ring: only Tab and
    // Shift+Tab do.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    update();
    QWidget::focusInEvent(event);
}

void PressableArea::focusOutEvent(QFocusEvent *event)
{
    m_keyboardFocus = false;
    update();
    QWidget::focusOutEvent(event);
}

} // namespace solvane::ui
