#pragma once

#include "engine/route_mode.h"

#include <QWidget>

#include <functional>

namespace solvane::connection {

class SlidingValue;

// Rule / global as one rounded track with two segments; the current one is
// raised, and the change slides over 200 ms. Never disabled.
class FreeRouteSwitch : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSlideMs = 200;
    static constexpr int kHeight = 44;

    explicit FreeRouteSwitch(std::function<void(engine::RouteMode)> onChanged, QWidget *parent = nullptr);

    engine::RouteMode mode() const { return m_mode; }
    void setMode(engine::RouteMode mode);
    // Where the segment of mode lies, for taps in tests.
    QRect segmentRect(engine::RouteMode mode) const;

    QSize sizeHint() const override { return {320, kHeight}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    static qreal positionOf(engine::RouteMode mode) { return mode == engine::RouteMode::global ? 1.0 : 0.0; }

    std::function<void(engine::RouteMode)> m_onChanged;
    engine::RouteMode m_mode = engine::RouteMode::rule;
    SlidingValue *m_slide;
};

} // namespace solvane::connection
