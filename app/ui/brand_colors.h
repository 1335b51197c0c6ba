#pragma once

#include <QRgb>
#include <QString>
#include <QStringView>

#include <optional>

namespace solvane::panel {
struct AirportBranding;
}

namespace solvane::ui {

// A colour text of the provider ("#A855F7", "80A855F7") as ARGB. Every "#" is
// dropped; six digits are opaque; up to eight digits are read as they stand.
// None for an absent or empty text, anything that is not hexadecimal, and more
// than eight digits (which would not fit in 32 bits).
std::optional<QRgb> parseHexColor(QStringView text);
std::optional<QRgb> parseHexColor(const std::optional<QString> &text);

// 30 % of the way to opaque white, alpha included.
QRgb lightenColor(QRgb color);
// The colour channels scaled by (1 - amount), the alpha moved toward opaque by amount.
QRgb darkenColor(QRgb color, double amount);
// The colour with its alpha replaced by opacity (0..1).
QRgb tintColor(QRgb color, double opacity);

// The brand's colour roles, each from the first branding text that parses, else
// the built-in value.
struct BrandPalette {
    QRgb primary;
    QRgb secondary;
    QRgb accent;
    QRgb gradientStart;
    QRgb gradientEnd;
    QRgb surface;
    QRgb card;
    QRgb textPrimary;
    QRgb textSecondary;
    QRgb success;
    QRgb warning;
    QRgb error;

    static BrandPalette from(const panel::AirportBranding &branding);
};

} // namespace solvane::ui
