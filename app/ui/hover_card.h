#pragma once

#include "ui/cached_layer.h"

#include <QMargins>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

namespace solvane::ui {

// A frosted card that lifts by 2 pixels and brightens its outline while the
// pointer is over it (when hovering is enabled).
class HoverCard : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kLift = 2;
    static constexpr int kAnimationMs = 200;

    struct Options {
        QMargins padding;
        qreal borderRadius = 16;
        bool hoverEnabled = true;
        std::function<void()> onTap;
    };

    HoverCard(QWidget *child, Options options, QWidget *parent = nullptr);

    bool isHovered() const { return m_hovered; }
    qreal lift() const { return m_lift; }
    QColor outlineColor() const;

    // The ease-in-out curve of the lift (cubic 0.42, 0, 0.58, 1).
    static QEasingCurve easeInOut();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void setHovered(bool hovered);
    void applyLift(qreal lift);

    Options m_options;
    bool m_hovered = false;
    qreal m_lift = 0;
    QVariantAnimation m_animation;
    CachedLayer m_layer;
};

} // namespace solvane::ui
