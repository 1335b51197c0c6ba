#pragma once

#include "ui/app_icons.h"

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

namespace solvane::ui {

class PressableArea;

// One kit glyph at a fixed size in one colour.
class GlyphView : public QWidget {
    Q_OBJECT
public:
    GlyphView(AppIcon icon, int size, QWidget *parent = nullptr);

    AppIcon icon() const { return m_icon; }
    void setIcon(AppIcon icon);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);

    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AppIcon m_icon;
    int m_size;
    QColor m_color;
};

// A small indeterminate progress ring; it turns only while visible.
class ProgressRing : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTurnMs = 1000;

    ProgressRing(int diameter, qreal stroke, QWidget *parent = nullptr);

    void setColor(const QColor &color);
    bool isTurning() const { return m_turn.state() == QAbstractAnimation::Running; }
    QSize sizeHint() const override { return {m_diameter, m_diameter}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_diameter;
    qreal m_stroke;
    QColor m_color;
    QVariantAnimation m_turn;
};

// A glyph in a tappable rounded square with a tooltip; the glyph is also its accessible name.
PressableArea *makeGlyphButton(AppIcon icon, int glyphSize, const QString &label, std::function<void()> onTap,
                               QWidget *parent = nullptr);
GlyphView *glyphOf(PressableArea *button);
// A glyph button's label (its tooltip and what assistive technology reads).
void setGlyphButtonLabel(PressableArea *button, const QString &label);

} // namespace solvane::ui
