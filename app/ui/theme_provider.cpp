/*
 * Turns the held airport branding into ready colour values for the light and the dark interface.
 * setBranding() stores the branding, has rebuildThemeSchemes() derive both schemes and both colour
 * sets, and only then emits changed(), so a slot already reads the new values. The derivation
 * itself sits in two static functions that depend only on their arguments and can be called
 * without any branding held.
 */
#include "ui/theme_provider.h"

namespace solvane::ui {
namespace {

constexpr double kSoftFill = 0.1;
constexpr double kSoftBorder = 0.3;
constexpr double kOutlineVariant = 0.15;
constexpr double kDarkOnContainer = 0.3;
constexpr double kStrongDarken = 0.2;

// Uses fromRgba() because the QColor constructor taking a QRgb ignores the alpha and would make a
// translucent value opaque.
QColor c(QRgb value) { return QColor::fromRgba(value); }

} // namespace

ThemeProvider &ThemeProvider::instance()
{
    // Created on the first call and not destroyed at exit, so code running during static
    // destruction can still reach it.
    static ThemeProvider *provider = new ThemeProvider; // lives for the whole run
    return *provider;
}

void ThemeProvider::setBranding(std::shared_ptr<const panel::AirportBranding> branding)
{
    // Compares pointers, not contents: a new object with equal values still rebuilds and notifies.
    if (branding == m_branding)
        return;
    m_branding = std::move(branding);
    rebuildThemeSchemes();
    Q_EMIT changed();
}

void ThemeProvider::resetForTesting()
{
    m_branding.reset();
    rebuildThemeSchemes();
}

void ThemeProvider::rebuildThemeSchemes()
{
    // The four values are cleared or filled together, so a reader that finds one of them can count
    // on the others.
    if (!m_branding) {
        m_lightScheme.reset();
        m_darkScheme.reset();
        m_lightColors.reset();
        m_darkColors.reset();
        return;
    }
    const BrandPalette brand = BrandPalette::from(*m_branding);
    m_lightScheme = schemeFor(brand, true);
    m_darkScheme = schemeFor(brand, false);
    m_lightColors = colorsFor(brand, true);
    m_darkColors = colorsFor(brand, false);
}

ui::ColorScheme ThemeProvider::schemeFor(const BrandPalette &b, bool isLight)
{
    ui::ColorScheme s;
    s.isLight = isLight;
    // A role, white on it, its pale container and the container's text colour.
    auto family = [isLight](QRgb role, QColor &main, QColor &on, QColor &container, QColor &onContainer) {
        main = c(role);
        on = c(0xFFFFFFFF);
        container = c(tintColor(role, kSoftFill));
        // The container's text moves away from the role colour in opposite directions: darker in
        // the light scheme, lighter in the dark one.
        onContainer = c(isLight ? darkenColor(role, kDarkOnContainer) : lightenColor(role));
    };
    family(b.primary, s.primary, s.onPrimary, s.primaryContainer, s.onPrimaryContainer);
    family(b.secondary, s.secondary, s.onSecondary, s.secondaryContainer, s.onSecondaryContainer);
    family(b.accent, s.tertiary, s.onTertiary, s.tertiaryContainer, s.onTertiaryContainer);
    s.error = c(b.error);
    s.onError = c(0xFFFFFFFF);
    s.shadow = c(0xFF000000);
    s.scrim = c(0xFF000000);
    // The light scheme takes its surfaces, outlines and text from fixed neutrals, so there the
    // brand shows only in the three role families and the error colour. The dark scheme derives
    // nearly all of these from the brand.
    if (isLight) {
        s.errorContainer = c(0xFFFEE2E2);
        s.onErrorContainer = c(0xFF991B1B);
        s.surface = c(0xFFFFFFFF);
        s.onSurface = c(0xFF1A1A2E);
        s.surfaceContainerLow = c(0xFFFAFAFA);
        s.surfaceContainer = c(0xFFFFFFFF);
        s.surfaceContainerHigh = c(0xFFF8F8FC);
        s.surfaceContainerHighest = c(0xFFF3F4F6);
        s.onSurfaceVariant = c(0xFF4A4A6A);
        s.outline = c(0xFFE5E7EB);
        s.outlineVariant = c(0xFFF3F4F6);
        s.inverseSurface = c(0xFF1A1A2E);
        s.onInverseSurface = c(0xFFFFFFFF);
    } else {
        s.errorContainer = c(tintColor(b.error, kSoftFill));
        s.onErrorContainer = c(lightenColor(b.error));
        s.surface = c(b.surface);
        s.onSurface = c(b.textPrimary);
        // The containers step up from the brand's surface darkened by 0.2, through 0.1, to the
        // surface itself, and end at the card colour.
        s.surfaceContainerLow = c(darkenColor(b.surface, 0.2));
        s.surfaceContainer = c(darkenColor(b.surface, 0.1));
        s.surfaceContainerHigh = c(b.surface);
        s.surfaceContainerHighest = c(b.card);
        s.onSurfaceVariant = c(b.textSecondary);
        s.outline = c(tintColor(b.textSecondary, kSoftBorder));
        s.outlineVariant = c(tintColor(b.textSecondary, kOutlineVariant));
        s.inverseSurface = c(0xFFE8ECF2);
        s.onInverseSurface = c(b.surface);
    }
    return s;
}

ui::AppColors ThemeProvider::colorsFor(const BrandPalette &b, bool isLight)
{
    // Status colours are darkened by 0.2 for the light interface and kept as they are for the dark
    // one. brandStrong below differs: it is lightened in the dark.
    auto strong = [isLight](QRgb role) { return c(isLight ? darkenColor(role, kStrongDarken) : role); };
    ui::AppColorsChanges changes;
    changes.primaryGradient = ui::GradientSpec::topLeftToBottomRight({c(b.gradientStart), c(b.gradientEnd)});
    changes.accentGradient = ui::GradientSpec::topLeftToBottomRight({c(b.primary), c(b.accent)});
    changes.brandBackground = c(tintColor(b.primary, kSoftFill));
    changes.brandBorder = c(tintColor(b.primary, kSoftBorder));
    changes.brandStrong = c(isLight ? darkenColor(b.primary, kStrongDarken) : lightenColor(b.primary));
    changes.successBackground = c(tintColor(b.success, kSoftFill));
    changes.successBorder = c(tintColor(b.success, kSoftBorder));
    changes.successColor = strong(b.success);
    changes.warningBackground = c(tintColor(b.warning, kSoftFill));
    changes.warningBorder = c(tintColor(b.warning, kSoftBorder));
    changes.warningColor = strong(b.warning);
    // The built-in set for the same brightness is the base; the info colours get no brand value
    // here.
    return ui::AppColors::builtIn(isLight).copyWith(changes);
}

} // namespace solvane::ui
