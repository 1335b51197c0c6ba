/*
 * Checks the theme from its plain values up to pixels grabbed from a window. The plain TEST cases
 * exercise colour blending, gradients, shared palettes and width limits as pure functions. The
 * ThemeKitTest cases choose a setting with useTheme, read or override the desktop through
 * platform::Appearance, and push a theme with applyAppTheme, which changes the one QApplication
 * that the tests share. Those that go on to inspect widgets or pixels therefore clear the
 * application style sheet before they end.
 */
#include "platform/appearance.h"
#include "support/ui_test_support.h"
#include "ui/app_colors.h"
#include "ui/app_palette.h"
#include "ui/app_theme.h"
#include "ui/blur_intensity.h"
#include "ui/theme_access.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>

#include <cmath>
#include <limits>

using namespace solvane;
using namespace solvane::ui;

namespace {

class ThemeKitTest : public test::UiTest {};

// fromRgba keeps the top byte as alpha, whereas constructing a QColor straight from a QRgb ignores
// it and yields an opaque colour.
QColor argb(QRgb value) { return QColor::fromRgba(value); }

} // namespace

TEST(AppColorsTest, LerpBlendsColoursAndSwitchesGradientsHalfWay)
{
    const AppColors &light = AppColors::builtInLight();
    const AppColors &dark = AppColors::builtInDark();

    // Just below the switch point the two kinds of field part ways: gradients and glass colours
    // are still those of the light set, while a single colour has already moved 49 % of the way.
    const AppColors early = light.lerp(&dark, 0.49);
    EXPECT_EQ(early.backgroundGradient, light.backgroundGradient);
    EXPECT_EQ(early.glassColors, light.glassColors);
    EXPECT_EQ(early.successBackground, lerpColor(light.successBackground, dark.successBackground, 0.49));

    // The switch point belongs to the dark side, so exactly 0.5 already takes its gradients. For
    // the blended colour, red 209 and 16 average 112.5 and alpha 255 and 26 average 140.5; the
    // expected 113 and 141 show that halves round up.
    const AppColors half = light.lerp(&dark, 0.5);
    EXPECT_EQ(half.backgroundGradient, dark.backgroundGradient);
    EXPECT_EQ(half.glassGradient, dark.glassGradient);
    EXPECT_EQ(half.glassColors, dark.glassColors);
    // Halfway between FFD1FAE5 and 1A10B981.
    EXPECT_EQ(half.successBackground, QColor(0x71, 0xDA, 0xB3, 0x8D));

    // Both ends must reproduce their set exactly, with no rounding drift. A null target returns
    // the receiver unchanged, whatever the position.
    EXPECT_EQ(light.lerp(&dark, 0.0), light);
    EXPECT_EQ(light.lerp(&dark, 1.0), dark);
    EXPECT_EQ(light.lerp(nullptr, 0.7), light);
    // Comparisons with NaN are false, so a switch of the form "t < 0.5 keeps mine" falls to the
    // dark gradient. Turning the test round to "t >= 0.5 takes the other" would flip this result.
    const AppColors nan = light.lerp(&dark, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(nan.backgroundGradient, dark.backgroundGradient);
}

TEST(AppColorsTest, CopyWithKeepsEveryOtherField)
{
    const AppColors &dark = AppColors::builtInDark();
    AppColorsChanges changes;
    changes.successColor = argb(0xFF123456);
    changes.primaryGradient = GradientSpec::topLeftToBottomRight({Qt::red, Qt::blue});
    const AppColors changed = dark.copyWith(changes);
    EXPECT_EQ(changed.successColor, argb(0xFF123456));
    EXPECT_EQ(changed.primaryGradient.colors, (QList<QColor>{Qt::red, Qt::blue}));
    // The expectation starts as a full copy of the dark set with just the two edited fields
    // patched in, so comparing whole objects catches a field that copyWith drops or alters. An
    // empty change set must give back an equal object.
    AppColors expected = dark;
    expected.successColor = changed.successColor;
    expected.primaryGradient = changed.primaryGradient;
    EXPECT_EQ(changed, expected);
    EXPECT_EQ(dark.copyWith({}), dark);
}

TEST(AppColorsTest, GradientsRunCornerToCorner)
{
    const GradientSpec diagonal = GradientSpec::topLeftToBottomRight({Qt::red, Qt::green, Qt::blue});
    // The rectangle does not start at the origin, so the end point (10 + 100, 20 + 50) = (110, 70)
    // fails if the offset is ignored. Colours given without positions are spread evenly, which
    // puts the second of three at 0.5.
    const QLinearGradient gradient = diagonal.toGradient(QRectF(10, 20, 100, 50));
    EXPECT_EQ(gradient.start(), QPointF(10, 20));
    EXPECT_EQ(gradient.finalStop(), QPointF(110, 70));
    // Stops the test here if the count is off, because the next check indexes the list.
    ASSERT_EQ(gradient.stops().size(), 3);
    EXPECT_DOUBLE_EQ(gradient.stops()[1].first, 0.5);
    EXPECT_EQ(gradient.spread(), QGradient::PadSpread);
}

TEST(AppPaletteTest, TwoSharedPalettes)
{
    // Addresses are compared rather than values: repeated calls must hand out the same object, and
    // the light and dark palettes must be two distinct ones.
    EXPECT_EQ(&paletteFor(true), &paletteFor(true));
    EXPECT_NE(&paletteFor(true), &paletteFor(false));
    EXPECT_EQ(paletteFor(true).textPrimaryColor(), QColor(0x1A, 0x1A, 0x2E));
    EXPECT_EQ(paletteFor(false).textSecondaryColor(), QColor(0x9C, 0xA3, 0xAF));
    // The fourth number is alpha out of 255: 20 is about 8 %, 38 about 15 % and 13 about 5 %. The
    // glass pair runs from 80 % (204) down to 60 % (153).
    EXPECT_EQ(paletteFor(true).paletteBorderColor(), QColor(0, 0, 0, 20));
    EXPECT_EQ(paletteFor(false).paletteBorderColor(), QColor(255, 255, 255, 38));
    EXPECT_EQ(paletteFor(false).subtleFillColor(), QColor(255, 255, 255, 13));
    EXPECT_EQ(paletteFor(true).glassGradientColors(), (QList<QColor>{QColor(255, 255, 255, 204), QColor(255, 255, 255, 153)}));
}

TEST(ThemeAccess, CompactBelowSixHundred)
{
    // The limit is exclusive, so 600 itself is not compact. NaN fails the comparison and a null
    // widget has no width to read; both count as not compact.
    EXPECT_FALSE(isCompactWidth(600.0));
    EXPECT_TRUE(isCompactWidth(599.9));
    EXPECT_TRUE(isCompactWidth(0.0));
    EXPECT_FALSE(isCompactWidth(std::numeric_limits<qreal>::quiet_NaN()));
    EXPECT_FALSE(isCompactWidth(static_cast<const QWidget *>(nullptr)));
}

TEST(ThemeAccess, BlurLevels)
{
    EXPECT_EQ(blurFilterFor(BlurIntensity::subtle).sigma, 8);
    EXPECT_EQ(blurFilterFor(BlurIntensity::standard).sigma, 20);
    EXPECT_EQ(blurFilterFor(BlurIntensity::strong).sigma, 30);
    EXPECT_EQ(&blurFilterFor(BlurIntensity::medium), &blurFilterFor(BlurIntensity::medium));
}

TEST_F(ThemeKitTest, LightOrDarkComesFromTheSettingAndTheDesktop)
{
    useTheme(settings::AppThemeMode::light);
    // Each explicit setting is paired with the opposite desktop reading, so a result taken from
    // the desktop would fail.
    platform::Appearance::instance().overrideForTesting(false);
    EXPECT_TRUE(isLightTheme());
    useTheme(settings::AppThemeMode::dark);
    platform::Appearance::instance().overrideForTesting(true);
    EXPECT_FALSE(isLightTheme());

    // "system" follows the desktop even when the applied theme says otherwise.
    useTheme(settings::AppThemeMode::system);
    QApplication *app = qApp;
    // Applied while the setting is "system", so the light theme is in force when the desktop is
    // then forced dark. Reading the applied theme's flag would wrongly answer light below.
    applyAppTheme(*app, buildAppTheme(ColorScheme::builtInLight(), AppColors::builtInLight(), true));
    platform::Appearance::instance().overrideForTesting(false);
    EXPECT_FALSE(isLightTheme());
    // appPalette must reach the same decision as isLightTheme; the address check works because
    // paletteFor returns shared objects.
    EXPECT_EQ(&appPalette(), &paletteFor(false));
    platform::Appearance::instance().overrideForTesting(true);
    EXPECT_TRUE(isLightTheme());
}

TEST_F(ThemeKitTest, ColoursComeFromTheAppliedThemeOrTheBuiltIns)
{
    useTheme(settings::AppThemeMode::dark);
    EXPECT_EQ(appColors(), AppColors::builtInDark());
    EXPECT_EQ(appColorScheme(), ColorScheme::builtInDark());

    AppColorsChanges changes;
    changes.successColor = argb(0xFF123456);
    const AppColors branded = AppColors::builtInDark().copyWith(changes);
    // Created after useTheme, so only signals from the single applyAppTheme call below are
    // counted. One call must notify once.
    QSignalSpy changed(&CurrentTheme::instance(), &CurrentTheme::changed);
    applyAppTheme(*qApp, buildAppTheme(ColorScheme::builtInDark(), branded, false));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(appColors().successColor, argb(0xFF123456));
}

TEST_F(ThemeKitTest, AppliedThemeReachesWindowsButNotTheDesktopReading)
{
    // This window exists before the theme is applied and the one further down is created
    // afterwards, which covers both ways a widget can receive the theme.
    auto before = makeWindow();
    const bool desktopLight = platform::Appearance::instance().isLight();
    const AppTheme dark = buildAppTheme(ColorScheme::builtInDark(), AppColors::builtInDark(), false);
    applyAppTheme(*qApp, dark);

    EXPECT_EQ(before->palette().color(QPalette::Window), QColor(Qt::black));
    QWidget after;
    auto *edit = new QLineEdit(&after);
    after.show();
    EXPECT_EQ(after.palette().color(QPalette::Window), QColor(Qt::black));
    EXPECT_EQ(edit->palette().color(QPalette::Text), QColor(Qt::white));
    EXPECT_TRUE(qApp->styleSheet().contains(QStringLiteral("QPushButton")));
    // The application palette is the desktop's, so "system" still reads the desktop.
    EXPECT_EQ(platform::Appearance::instance().isLight(), desktopLight);

    const AppTheme light = buildAppTheme(ColorScheme::builtInLight(), AppColors::builtInLight(), true);
    applyAppTheme(*qApp, light);
    EXPECT_EQ(before->palette().color(QPalette::Window), QColor(0xF8, 0xF8, 0xFC));
    // Families are tried in order, so the system font leads and the CJK family further down the
    // list supplies glyphs that it lacks.
    EXPECT_EQ(light.font.families().first(), QStringLiteral(".AppleSystemUIFont"));
    EXPECT_TRUE(light.font.families().contains(QStringLiteral("Noto Sans CJK SC")));
    EXPECT_EQ(light.text.headlineLarge.pixelSize, 28);
    EXPECT_EQ(light.text.headlineLarge.weight, 600);
    EXPECT_EQ(light.text.body.color, ColorScheme::builtInLight().onSurfaceVariant);
    // The style sheet belongs to the application and outlives this test; left in place, it would
    // style the widgets of later ones.
    qApp->setStyleSheet(QString());
}

TEST_F(ThemeKitTest, ScrollBarsAreThinHandlesInTheThemesInkOnSeeThroughPages)
{
    for (const bool light : {true, false}) {
        SCOPED_TRACE(light);
        const ColorScheme scheme = ColorScheme::builtIn(light);
        applyAppTheme(*qApp, buildAppTheme(scheme, AppColors::builtIn(light), light));
        auto window = makeWindow({300, 200});
        auto *scroll = new QScrollArea(window.get());
        // As the settings page makes its scroll area see-through.
        scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
        scroll->setFrameShape(QFrame::NoFrame);
        auto *content = new QWidget;
        // A page 2000 pixels high in a 200 pixel window guarantees that the vertical bar is needed
        // and that its handle is much shorter than its track.
        content->setMinimumSize(200, 2000);
        scroll->setWidget(content);
        scroll->setGeometry(window->rect());
        scroll->show();
        // Lets the events queued by show() run, so that the bar has its final size before it is
        // measured and grabbed.
        QApplication::processEvents();

        QScrollBar *bar = scroll->verticalScrollBar();
        EXPECT_LE(bar->width(), 10);
        const QImage picture = test::grabImage(*window);
        const QColor ground = window->palette().color(QPalette::Window);
        // The handle, at the top of the bar, is filled with the ink at 28 %; the track is the ground.
        const QColor handle = picture.pixelColor(bar->mapTo(window.get(), QPoint(bar->width() / 2, 16)));
        // The scroll position is still zero, so a point 16 pixels down lies on the handle. Twelve
        // levels per channel leave room for rounding and smoothed edges.
        const QColor expected = lerpColor(ground, scheme.onSurface, 0.28);
        EXPECT_NEAR(handle.red(), expected.red(), 12) << handle.name().toStdString();
        EXPECT_NEAR(handle.green(), expected.green(), 12);
        EXPECT_NEAR(handle.blue(), expected.blue(), 12);
        // Near the bottom there is no handle, and the match is exact: even a faint fill on the
        // track or behind the page would fail.
        const QColor track = picture.pixelColor(bar->mapTo(window.get(), QPoint(bar->width() / 2, bar->height() - 20)));
        EXPECT_EQ(track, ground) << track.name().toStdString();
    }
    qApp->setStyleSheet(QString());
}
