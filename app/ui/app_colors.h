#pragma once

#include <QColor>
#include <QLinearGradient>
#include <QList>
#include <QPointF>
#include <QRectF>

#include <optional>

namespace solvane::ui {

// A linear gradient described independently of the box it fills. Points are in
// alignment units (-1 = left or top edge, 1 = right or bottom edge); colours
// are spread evenly unless stops are given; beyond the ends the edge colours
// continue (clamped).
struct GradientSpec {
    QList<QColor> colors;
    QList<qreal> stops;
    QPointF begin{-1, -1};
    QPointF end{1, 1};

    QLinearGradient toGradient(const QRectF &box) const;
    bool operator==(const GradientSpec &) const = default;

    static GradientSpec topLeftToBottomRight(QList<QColor> colors);
};

// Changes that copyWith applies; absent members keep their value.
struct AppColorsChanges {
    std::optional<GradientSpec> primaryGradient;
    std::optional<GradientSpec> accentGradient;
    std::optional<QColor> successBackground, successBorder, successColor;
    std::optional<QColor> warningBackground, warningBorder, warningColor;
    std::optional<QColor> brandBackground, brandBorder, brandStrong;
};

// The brand colours and gradients that the theme carries next to its colour
// scheme. The families: *Background fills a tinted box, *Border outlines it,
// *Color / brandStrong is the strong colour for icons and text.
struct AppColors {
    GradientSpec primaryGradient;
    GradientSpec accentGradient;
    GradientSpec backgroundGradient;
    GradientSpec glassGradient;
    QColor glassFill;
    QList<QColor> glassColors;
    QColor glassBorder;
    QColor glassHighlight;
    QColor divider;
    QColor neutral;
    QColor successBackground, successBorder, successColor;
    QColor warningBackground, warningBorder, warningColor;
    QColor infoBackground, infoBorder, infoColor;
    QColor brandBackground, brandBorder, brandStrong;
    QColor hint;

    bool operator==(const AppColors &) const = default;

    static const AppColors &builtInLight();
    static const AppColors &builtInDark();
    static const AppColors &builtIn(bool isLight) { return isLight ? builtInLight() : builtInDark(); }

    // Colours blend at t; gradients and the colour list switch to other's at t >= 0.5
    // (or t not a number). Without other the result is this set.
    AppColors lerp(const AppColors *other, double t) const;
    AppColors copyWith(const AppColorsChanges &changes) const;
};

// Channel-wise blend of two colours, alpha included.
QColor lerpColor(const QColor &a, const QColor &b, double t);

// The colour at the given opacity (0 to 1, clamped).
QColor withAlpha(QColor color, qreal alpha);

} // namespace solvane::ui
