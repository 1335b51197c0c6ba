/*
 * Turns the colour texts of a branding into packed ARGB values and derives lighter, darker and
 * translucent variants from such values. BrandPalette::from passes candidate texts in order of
 * preference to firstColor, which relies on parseHexColor to reject unusable ones and ends at a
 * built-in colour. A malformed text therefore costs one candidate, not the palette.
 */
#include "ui/brand_colors.h"

#include "panel/airport_branding.h"


#include <algorithm>
#include <cmath>

namespace solvane::ui {
namespace {

constexpr qsizetype kOpaqueDigits = 6;
constexpr qsizetype kMaxDigits = 8;
constexpr double kLightenAmount = 0.3;

int hexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// Rounds to the nearest integer before clamping, so factors outside 0..1 saturate at 0 or 255 and
// do not spill into a neighbouring channel.
int channel(double value) { return std::clamp(int(std::lround(value)), 0, 255); }

QRgb firstColor(std::initializer_list<const std::optional<QString> *> sources, QRgb fallback)
{
    for (const std::optional<QString> *source : sources) {
        if (const auto color = parseHexColor(*source))
            return *color;
    }
    return fallback;
}

} // namespace

std::optional<QRgb> parseHexColor(QStringView text)
{
    QString digits;
    digits.reserve(text.size());
    for (QChar c : text) {
        if (c != u'#')
            digits.append(c);
    }
    if (digits.isEmpty() || digits.size() > kMaxDigits)
        return std::nullopt;
    // Six digits push the initial 0xFF up into the alpha byte: A855F7 becomes 0xFFA855F7. Other
    // lengths start from zero, so FFF reads as 0x00000FFF, with alpha 0.
    quint32 value = digits.size() == kOpaqueDigits ? 0xFFu : 0u;
    for (QChar c : digits) {
        const int digit = hexDigitValue(c);
        if (digit < 0)
            return std::nullopt;
        value = (value << 4) | quint32(digit);
    }
    return QRgb(value);
}

std::optional<QRgb> parseHexColor(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    return parseHexColor(QStringView(*text));
}

QRgb lightenColor(QRgb color)
{
    // A channel of 168 becomes 168 + 87 * 0.3 = 194.1, stored as 194; 255 stays 255.
    auto toWhite = [](int c) { return channel(c + (255 - c) * kLightenAmount); };
    return qRgba(toWhite(qRed(color)), toWhite(qGreen(color)), toWhite(qBlue(color)), toWhite(qAlpha(color)));
}

QRgb darkenColor(QRgb color, double amount)
{
    auto toBlack = [amount](int c) { return channel(c * (1.0 - amount)); };
    // Alpha moves the opposite way to the colour channels: 128 with amount 0.5 gives 191.5, stored
    // as 192.
    const int alpha = channel(qAlpha(color) + (255 - qAlpha(color)) * amount);
    return qRgba(toBlack(qRed(color)), toBlack(qGreen(color)), toBlack(qBlue(color)), alpha);
}

QRgb tintColor(QRgb color, double opacity)
{
    return qRgba(qRed(color), qGreen(color), qBlue(color), channel(opacity * 255.0));
}

BrandPalette BrandPalette::from(const panel::AirportBranding &b)
{
    // firstColor takes pointers to optionals, so this named copy has to live until the last call
    // that uses it.
    const std::optional<QString> primaryText = b.primaryColor;
    BrandPalette p{};
    p.primary = firstColor({&primaryText}, 0xFFA855F7);
    p.secondary = firstColor({&b.secondaryColor}, 0xFF06B6D4);
    p.accent = firstColor({&b.accentColor}, 0xFF10B981);
    // A gradient end falls back to the matching brand colour before the built-in one, so a brand
    // that sets only its two main colours still gets a gradient in them.
    p.gradientStart = firstColor({&b.gradientStart, &primaryText}, 0xFFA855F7);
    p.gradientEnd = firstColor({&b.gradientEnd, &b.secondaryColor}, 0xFF06B6D4);
    p.surface = firstColor({&b.surfaceColor}, 0xFF0A0A0F);
    p.card = firstColor({&b.cardColor}, 0xFF12121A);
    p.textPrimary = firstColor({&b.textPrimaryColor}, 0xFFFFFFFF);
    p.textSecondary = firstColor({&b.textSecondaryColor}, 0xFF9CA3AF);
    p.success = firstColor({&b.successColor}, 0xFF10B981);
    p.warning = firstColor({&b.warningColor}, 0xFFF59E0B);
    p.error = firstColor({&b.errorColor}, 0xFFEF4444);
    return p;
}

} // namespace solvane::ui
