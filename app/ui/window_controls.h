#pragma once

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

namespace solvane::ui {

// One of the three window buttons: a 12 px circle in its colour that shows
// its glyph while the pointer is over the group.
class TrafficLightButton : public QWidget {
    Q_OBJECT
public:
    enum class Glyph { minus, maximise, cross };

    static constexpr int kDiameter = 12;
    static constexpr int kGlyphSize = 8;
    static constexpr int kGlyphFadeMs = 150;

    TrafficLightButton(QColor color, Glyph glyph, std::function<void()> onTap, QWidget *parent = nullptr);

    QColor color() const { return m_color; }
    Glyph glyph() const { return m_glyph; }
    void setGlyphShown(bool shown);
    // 0 = no glyph, 1 = glyph fully drawn.
    qreal glyphOpacity() const { return m_glyphOpacity; }

    QSize sizeHint() const override { return {kDiameter, kDiameter}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QColor m_color;
    Glyph m_glyph;
    std::function<void()> m_onTap;
    qreal m_glyphOpacity = 0;
    QVariantAnimation m_fade;
};

// Minimise, maximise and close, 8 px apart. Close hides the window while a
// tray can bring it back, and quits where nothing could.
class WindowControls : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSpacing = 8;
    static inline const QColor kMinimiseColor{0xFF, 0xBD, 0x2E};
    static inline const QColor kMaximiseColor{0x28, 0xC8, 0x40};
    static inline const QColor kCloseColor{0xFF, 0x5F, 0x57};

    explicit WindowControls(QWidget *parent = nullptr);

    bool isHovered() const { return m_hovered; }
    TrafficLightButton *minimiseButton() const { return m_minimise; }
    TrafficLightButton *maximiseButton() const { return m_maximise; }
    TrafficLightButton *closeButton() const { return m_close; }

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void setHovered(bool hovered);

    TrafficLightButton *m_minimise;
    TrafficLightButton *m_maximise;
    TrafficLightButton *m_close;
    bool m_hovered = false;
};

} // namespace solvane::ui
