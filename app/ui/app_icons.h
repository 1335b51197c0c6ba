#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace solvane::ui {

// The kit's own glyphs, drawn as vectors so they stay sharp at any size.
enum class AppIcon {
    success,
    error,
    warning,
    info,
    // Glyphs of the connection pages (app_glyphs.cpp).
    power,
    history,
    copy,
    star,
    starOutline,
    search,
    refresh,
    speed,
    bolt,
    chevronRight,
    check,
    sweep,
    trash,
    globe,
    route,
    arrowUp,
    arrowDown,
    dataUsage,
    schedule,
    cloudOff,
    download,
};

void paintAppIcon(QPainter &painter, const QRectF &box, AppIcon icon, const QColor &color);

} // namespace solvane::ui
