#pragma once

#include "engine/route_mode.h"

#include <QAbstractButton>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

namespace solvane::connection {

// One segment of the route-mode switch; checked while its mode is the chosen one.
class RouteSegment : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kTransitionMs = 200;

    RouteSegment(engine::RouteMode mode, const QString &text, QWidget *parent = nullptr);

    engine::RouteMode mode() const { return m_mode; }
    // The text shown and read out.
    void setLabel(const QString &text);
    void setSelected(bool selected);
    void setConnected(bool connected);
    // 0 unselected .. 1 selected, moving over kTransitionMs.
    qreal selectionProgress() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    // A tap reports the mode; the check follows the mode handed back, not the tap.
    void nextCheckState() override {}

private:
    engine::RouteMode m_mode;
    bool m_connected = false;
    QVariantAnimation m_progress;
};

// Global and Rule side by side. A tap reports the segment's mode, also on the
// chosen one; the chosen segment follows the route mode given.
class RouteModeSwitch : public QWidget {
    Q_OBJECT
public:
    explicit RouteModeSwitch(std::function<void(engine::RouteMode)> onChange, QWidget *parent = nullptr);

    void setRouteMode(engine::RouteMode mode);
    void setConnected(bool connected);
    RouteSegment *globalSegment() const { return m_global; }
    RouteSegment *ruleSegment() const { return m_rule; }

private:
    RouteSegment *m_global;
    RouteSegment *m_rule;
};

} // namespace solvane::connection
