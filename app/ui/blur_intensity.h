#pragma once

#include <QtGlobal>

namespace solvane::ui {

// How strongly a frosted surface blurs what lies behind it.
enum class BlurIntensity { subtle, light, medium, standard, strong };

// The Gaussian blur of one level, the same sigma in both axes. One shared
// instance per level (blurFilterFor).
//
// Widgets cannot sample the pixels behind them without rendering the window
// twice, which a page repainting at 60 frames per second on the software
// rasteriser cannot afford. The frosted surfaces therefore paint their
// translucent fills over the page and keep the level only as their look's
// description.
struct BlurFilter {
    BlurIntensity intensity;
    qreal sigma;
};

const BlurFilter &blurFilterFor(BlurIntensity intensity);

} // namespace solvane::ui
