#pragma once

#include "panel/airport_branding.h"
#include "ui/app_colors.h"
#include "ui/brand_colors.h"
#include "ui/color_scheme.h"

#include <QObject>

#include <memory>
#include <optional>

namespace solvane::ui {

// The provider's brand as the views paint it: light and dark colour schemes
// and brand colour sets derived from the branding of the airport
// configuration. All four are absent while no branding is held.
class ThemeProvider : public QObject {
    Q_OBJECT
public:
    static ThemeProvider &instance();

    // Holds branding and rebuilds the derived values, then notifies; the same
    // object again (or none again) changes nothing.
    void setBranding(std::shared_ptr<const panel::AirportBranding> branding);

    const std::shared_ptr<const panel::AirportBranding> &branding() const { return m_branding; }
    const std::optional<ui::ColorScheme> &lightScheme() const { return m_lightScheme; }
    const std::optional<ui::ColorScheme> &darkScheme() const { return m_darkScheme; }
    const std::optional<ui::AppColors> &lightColors() const { return m_lightColors; }
    const std::optional<ui::AppColors> &darkColors() const { return m_darkColors; }

    // The derived values for one brand.
    static ui::ColorScheme schemeFor(const BrandPalette &brand, bool isLight);
    static ui::AppColors colorsFor(const BrandPalette &brand, bool isLight);

    // Forgets the branding without notifying (tests).
    void resetForTesting();

Q_SIGNALS:
    void changed();

private:
    ThemeProvider() = default;
    void rebuildThemeSchemes();

    std::shared_ptr<const panel::AirportBranding> m_branding;
    std::optional<ui::ColorScheme> m_lightScheme;
    std::optional<ui::ColorScheme> m_darkScheme;
    std::optional<ui::AppColors> m_lightColors;
    std::optional<ui::AppColors> m_darkColors;
};

} // namespace solvane::ui
