/*
 * Maps a blur level to a function-local static filter, so repeated calls for a level return a
 * reference to the same object.
 */
#include "ui/blur_intensity.h"

namespace solvane::ui {

const BlurFilter &blurFilterFor(BlurIntensity intensity)
{
    static const BlurFilter subtle{BlurIntensity::subtle, 8};
    static const BlurFilter light{BlurIntensity::light, 10};
    static const BlurFilter medium{BlurIntensity::medium, 12};
    static const BlurFilter standard{BlurIntensity::standard, 20};
    static const BlurFilter strong{BlurIntensity::strong, 30};
    switch (intensity) {
    case BlurIntensity::subtle:
        return subtle;
    case BlurIntensity::light:
        return light;
    case BlurIntensity::medium:
        return medium;
    case BlurIntensity::standard:
        return standard;
    case BlurIntensity::strong:
        // strong leaves the switch, so the final return also serves a value outside the
        // enumerators.
        break;
    }
    return strong;
}

} // namespace solvane::ui
