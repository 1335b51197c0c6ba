/*
 * Checks how the colour texts of an airport's branding turn into a theme. parseHexColor reads each
 * text, BrandPalette::from settles every role by falling back from one source to the next, and the
 * lighten, darken and tint functions derive the variants. ThemeProvider holds the current branding
 * and offers schemes and colours for light and dark, which are absent until a branding is set. It
 * is a single shared instance, so its state has to be reset around each test that uses it.
 */
#include "panel/airport_branding.h"
#include "ui/brand_colors.h"
#include "ui/theme_provider.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace solvane;
using panel::AirportBranding;
using ui::BrandPalette;
using ui::ThemeProvider;
using ui::parseHexColor;

namespace {

// Keeps the alpha byte, which tinted expectations such as 0x1A3366FF depend on.
QColor providerArgb(QRgb value) { return QColor::fromRgba(value); }

// Each call makes a separate object, which matters where the provider compares branding by
// identity. The edit runs while the record is still mutable; callers receive it as const.
std::shared_ptr<const AirportBranding> branding(std::function<void(AirportBranding &)> edit = {})
{
    auto b = std::make_shared<AirportBranding>();
    // An empty std::function is false here; calling it would throw std::bad_function_call.
    if (edit)
        edit(*b);
    return b;
}

class ThemeProviderTest : public ::testing::Test {
protected:
    // Resetting beforehand as well as afterwards keeps out branding left by code outside this
    // fixture. It also happens before a test creates its signal spy, so the reset is not counted.
    void SetUp() override { provider().resetForTesting(); }
    void TearDown() override { provider().resetForTesting(); }
    ThemeProvider &provider() { return ThemeProvider::instance(); }
};

} // namespace

TEST(ParseHexColor, ReadsProviderColourTexts)
{
    struct Case {
        const char *text;
        std::optional<QRgb> expected;
    };
    // Only six digits gain an opaque alpha. "FFF" is not shorthand for white but the number
    // 0x00000FFF, whose alpha is zero. "##A8#55F7" has six digits once its hashes are gone, so it
    // counts as opaque. Nine digits would fit a 64-bit integer, so a parser reading into a wider
    // type still needs a range check.
    const Case cases[] = {
        {"#A855F7", 0xFFA855F7},     // six digits are opaque
        {"a855f7", 0xFFA855F7},      // either case, no hash
        {"80A855F7", 0x80A855F7},    // eight digits carry the alpha
        {"#80A855F7", 0x80A855F7},
        {"##A8#55F7", 0xFFA855F7},   // every hash is dropped
        {"FFF", 0x00000FFF},         // other lengths are read as they stand
        {"0", 0x00000000},
        {"", std::nullopt},
        {"#", std::nullopt},
        {"purple", std::nullopt},    // a colour name is not hexadecimal
        {"#A855G7", std::nullopt},
        {" #A855F7", std::nullopt},  // blanks are not digits
        {"0x A855F7", std::nullopt},
        {"-1", std::nullopt},
        {"1FFA855F7", std::nullopt}, // nine digits do not fit 32 bits
        {"FFFFFFFFFFFFFFFFFFFF", std::nullopt},
        {"#ＡＢＣＤＥＦ", std::nullopt}, // full-width letters are not hex digits
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // The table is read as UTF-8 because its last text is not ASCII. The temporary QString
        // lives until the end of the full expression, which keeps the view into it valid during
        // the call.
        EXPECT_EQ(parseHexColor(QStringView(QString::fromUtf8(c.text))), c.expected);
    }
    // A text that is absent gives the same answer as one that cannot be read.
    EXPECT_EQ(parseHexColor(std::optional<QString>()), std::nullopt);
}

TEST(BrandColourOps, LightenDarkenTint)
{
    EXPECT_EQ(ui::lightenColor(0xFF000000), 0xFF4D4D4D);          // 0 + 255 * 0.3 = 76.5
    // Each channel moves 30 % of its remaining distance to 255 by default: 168 + 87 * 0.3 = 194.1
    // gives 0xC2, and alpha 0 becomes 76.5, rounded to 77.
    EXPECT_EQ(ui::lightenColor(0x00A855F7), qRgba(0xC2, 0x88, 0xF9, 77)); // alpha too
    // Darkening scales the colour channels: 168 * 0.8 = 134.4 gives 134 and 247 * 0.8 = 197.6
    // gives 198. Alpha goes the other way, so in the next case 0 rises to 127.5 and rounds to 128.
    EXPECT_EQ(ui::darkenColor(0xFFA855F7, 0.2), qRgba(134, 68, 198, 255));
    EXPECT_EQ(ui::darkenColor(0x00FFFFFF, 0.5), qRgba(128, 128, 128, 128)); // alpha toward opaque
    // A tint keeps red, green and blue and sets alpha to the given share of 255: 0.1 is 25.5,
    // rounded to 26 or 0x1A; 0.3 gives 0x4D and 0.15 gives 0x26.
    EXPECT_EQ(ui::tintColor(0xFF10B981, 0.1), 0x1A10B981);
    EXPECT_EQ(ui::tintColor(0xFF10B981, 0.3), 0x4D10B981);
    EXPECT_EQ(ui::tintColor(0xFF10B981, 0.15), 0x2610B981);
}

TEST(BrandPaletteTest, RolesFallBackInOrder)
{
    // Only a primary colour: it is also the gradient start; everything else defaults.
    BrandPalette p = BrandPalette::from(*branding([](AirportBranding &b) { b.primaryColor = "#112233"; }));
    EXPECT_EQ(p.primary, 0xFF112233u);
    EXPECT_EQ(p.gradientStart, 0xFF112233u);
    EXPECT_EQ(p.gradientEnd, 0xFF06B6D4u);
    EXPECT_EQ(p.secondary, 0xFF06B6D4u);
    EXPECT_EQ(p.accent, 0xFF10B981u);
    EXPECT_EQ(p.success, 0xFF10B981u);
    EXPECT_EQ(p.warning, 0xFFF59E0Bu);
    EXPECT_EQ(p.error, 0xFFEF4444u);
    EXPECT_EQ(p.surface, 0xFF0A0A0Fu);

    // A secondary colour without a gradient end ends the gradient in it.
    p = BrandPalette::from(*branding([](AirportBranding &b) { b.secondaryColor = "#445566"; }));
    EXPECT_EQ(p.gradientEnd, 0xFF445566u);
    p = BrandPalette::from(*branding([](AirportBranding &b) {
        b.secondaryColor = "#445566";
        b.gradientEnd = "#778899";
    }));
    // The gradient's own text outranks the secondary colour, which is only its fallback.
    EXPECT_EQ(p.gradientEnd, 0xFF778899u);

    // Unreadable texts fall through to the next source, then the default.
    p = BrandPalette::from(*branding([](AirportBranding &b) {
        b.primaryColor = "purple";
        b.gradientStart = "teal";
        b.successColor = "";
    }));
    EXPECT_EQ(p.primary, 0xFFA855F7u);
    // "teal" cannot be read, so the start turns to the primary colour; "purple" fails as well,
    // which leaves the primary's default for both.
    EXPECT_EQ(p.gradientStart, 0xFFA855F7u);
    EXPECT_EQ(p.success, 0xFF10B981u);
}

TEST_F(ThemeProviderTest, WithoutBrandingEverythingIsAbsent)
{
    EXPECT_EQ(provider().branding(), nullptr);
    EXPECT_FALSE(provider().lightScheme());
    EXPECT_FALSE(provider().darkScheme());
    EXPECT_FALSE(provider().lightColors());
    EXPECT_FALSE(provider().darkColors());

    QSignalSpy changed(&provider(), &ThemeProvider::changed);
    // A record with no field edited is enough for both schemes to exist, since each role has a
    // default to fall back on.
    provider().setBranding(branding());
    ASSERT_TRUE(provider().lightScheme() && provider().darkScheme());
    provider().setBranding(nullptr);
    EXPECT_FALSE(provider().lightScheme());
    EXPECT_FALSE(provider().darkColors());
    // One signal for setting the branding and one for clearing it.
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(ThemeProviderTest, OnlyANewBrandingObjectNotifies)
{
    QSignalSpy changed(&provider(), &ThemeProvider::changed);
    // Held for the whole test, so the record created later cannot be given the same address and
    // pass for the same object.
    const auto first = branding();
    provider().setBranding(first);
    provider().setBranding(first);
    EXPECT_EQ(changed.count(), 1);
    // An equal record that is another object is a new configuration.
    provider().setBranding(branding());
    EXPECT_EQ(changed.count(), 2);
    // Clearing is a change the first time only; the second null equals what is already held, so
    // the count goes from two to three and stays there.
    provider().setBranding(nullptr);
    provider().setBranding(nullptr);
    EXPECT_EQ(changed.count(), 3);
}

TEST_F(ThemeProviderTest, SchemesFollowTheBrand)
{
    provider().setBranding(branding([](AirportBranding &b) {
        b.primaryColor = "#3366FF";
        b.surfaceColor = "#101010";
        b.cardColor = "#202020";
        b.textSecondaryColor = "#808080";
    }));
    const ui::ColorScheme &dark = *provider().darkScheme();
    EXPECT_FALSE(dark.isLight);
    EXPECT_EQ(dark.primary, providerArgb(0xFF3366FF));
    // The container is the primary at 10 % alpha. Both outlines below come from the secondary text
    // colour, at 30 % (0x4D) and 15 % (0x26).
    EXPECT_EQ(dark.primaryContainer, providerArgb(0x1A3366FF));
    EXPECT_EQ(dark.onPrimaryContainer, providerArgb(ui::lightenColor(0xFF3366FF)));
    EXPECT_EQ(dark.surface, providerArgb(0xFF101010));
    // 0x10 is 16, and 16 * 0.8 = 12.8 rounds to 13, so the low container is 0xFF0D0D0D, a step
    // below the surface.
    EXPECT_EQ(dark.surfaceContainerLow, providerArgb(ui::darkenColor(0xFF101010, 0.2)));
    EXPECT_EQ(dark.surfaceContainerHighest, providerArgb(0xFF202020));
    EXPECT_EQ(dark.outline, providerArgb(0x4D808080));
    EXPECT_EQ(dark.outlineVariant, providerArgb(0x26808080));
    EXPECT_EQ(dark.onInverseSurface, providerArgb(0xFF101010));

    const ui::ColorScheme &light = *provider().lightScheme();
    EXPECT_TRUE(light.isLight);
    EXPECT_EQ(light.primary, providerArgb(0xFF3366FF));
    // Text on the container moves away from its background: darker in the light scheme, lighter in
    // the dark one.
    EXPECT_EQ(light.onPrimaryContainer, providerArgb(ui::darkenColor(0xFF3366FF, 0.3)));
    // The light surfaces are fixed, whatever the brand's surface.
    EXPECT_EQ(light.surface, providerArgb(0xFFFFFFFF));
    EXPECT_EQ(light.errorContainer, providerArgb(0xFFFEE2E2));
    // Also fixed: the brand's secondary text colour shapes the dark outline but not this one.
    EXPECT_EQ(light.outline, providerArgb(0xFFE5E7EB));
}

TEST_F(ThemeProviderTest, BrandColoursReplaceOnlyTheirFamilies)
{
    provider().setBranding(branding([](AirportBranding &b) {
        b.primaryColor = "#3366FF";
        b.accentColor = "#00FF00";
        b.successColor = "#22AA44";
        b.warningColor = "#FFAA00";
    }));
    const ui::AppColors &dark = *provider().darkColors();
    const ui::AppColors &light = *provider().lightColors();

    // No gradient or secondary text is set, so the start falls back to the primary and the end to
    // its default. The accent gradient also starts at the primary but ends in the brand's accent.
    EXPECT_EQ(dark.primaryGradient.colors, (QList<QColor>{providerArgb(0xFF3366FF), providerArgb(0xFF06B6D4)}));
    EXPECT_EQ(dark.accentGradient.colors, (QList<QColor>{providerArgb(0xFF3366FF), providerArgb(0xFF00FF00)}));
    EXPECT_EQ(dark.successBackground, providerArgb(0x1A22AA44));
    EXPECT_EQ(dark.successBorder, providerArgb(0x4D22AA44));
    EXPECT_EQ(dark.successColor, providerArgb(0xFF22AA44));
    // The dark set uses the brand's colour as given, while the light set darkens it by 20 %:
    // 0x22AA44 becomes 0x1B8836, since 34 * 0.8 = 27.2, 170 * 0.8 = 136 and 68 * 0.8 = 54.4.
    EXPECT_EQ(light.successColor, providerArgb(ui::darkenColor(0xFF22AA44, 0.2)));
    EXPECT_EQ(dark.warningColor, providerArgb(0xFFFFAA00));
    EXPECT_EQ(light.warningColor, providerArgb(ui::darkenColor(0xFFFFAA00, 0.2)));
    EXPECT_EQ(dark.brandStrong, providerArgb(ui::lightenColor(0xFF3366FF)));
    EXPECT_EQ(light.brandStrong, providerArgb(ui::darkenColor(0xFF3366FF, 0.2)));
    EXPECT_EQ(light.brandBackground, providerArgb(0x1A3366FF));

    // Everything else stays as built in.
    for (const auto *pair : {&dark, &light}) {
        // Despite its name, pair points to one colour set; comparing its address with that of
        // light selects the matching built-in set.
        const ui::AppColors &builtIn = ui::AppColors::builtIn(pair == &light);
        EXPECT_EQ(pair->infoColor, builtIn.infoColor);
        EXPECT_EQ(pair->infoBackground, builtIn.infoBackground);
        EXPECT_EQ(pair->backgroundGradient, builtIn.backgroundGradient);
        EXPECT_EQ(pair->glassFill, builtIn.glassFill);
        EXPECT_EQ(pair->hint, builtIn.hint);
    }
}
