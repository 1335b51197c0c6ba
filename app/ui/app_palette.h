#pragma once

#include <QColor>
#include <QList>

namespace solvane::ui {

// The neutral colours of the light or the dark interface. Exactly two exist,
// shared for the whole run (paletteFor).
class AppPalette {
public:
    bool isLight() const { return m_isLight; }

    QColor textPrimaryColor() const;
    QColor textSecondaryColor() const;
    QColor paletteBorderColor() const;
    QColor glassTintColor() const;
    QList<QColor> glassGradientColors() const;
    QColor subtleFillColor() const;

    friend const AppPalette &paletteFor(bool isLight);

private:
    explicit AppPalette(bool isLight)
        : m_isLight(isLight)
    {
    }
    bool m_isLight;
};

const AppPalette &paletteFor(bool isLight);

} // namespace solvane::ui
