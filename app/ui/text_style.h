#pragma once

#include <QColor>
#include <QFont>

#include <optional>

namespace solvane::ui {

// A caller's text style: what it leaves out comes from the font it is applied to.
struct TextStyle {
    std::optional<int> pixelSize;
    std::optional<int> weight; // 100..900, as in CSS
    std::optional<bool> italic;
    std::optional<qreal> lineHeight; // multiple of the font size
    std::optional<QColor> color;

    // base with this style's size, weight and slant applied.
    QFont applyTo(QFont base) const
    {
        if (pixelSize)
            base.setPixelSize(*pixelSize);
        if (weight)
            base.setWeight(QFont::Weight(*weight));
        if (italic)
            base.setItalic(*italic);
        return base;
    }
};

} // namespace solvane::ui
