/*
 * Runs the animated widgets through their life: entrances, hover lift, background wash, veil and
 * splash. Delays are counted on a ManualClock that a test advances to just before a deadline and
 * then onto it, so those checks do not depend on machine speed. Entrance and lift animations, once
 * started, are polled with test::waitUntil until they settle. Where the drawing itself matters,
 * single pixels are compared at points whose colour is known in advance.
 */
#include "support/ui_test_support.h"
#include "ui/animated_background.h"
#include "ui/background_veil.h"
#include "ui/fade_slide_in.h"
#include "ui/hover_card.h"
#include "ui/splash_screen.h"

#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPointer>

using namespace solvane;
using namespace solvane::ui;
using std::chrono::milliseconds;

namespace {

class AnimationTest : public test::UiTest {};

// Needs no real pointer. sendEvent delivers at once, so the widget's handler has run by the time
// this returns and the events can live on the stack.
void hover(QWidget *widget, bool inside)
{
    if (inside) {
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(widget, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(widget, &leave);
    }
}

} // namespace

TEST_F(AnimationTest, FadeSlideInWaitsForItsDelay)
{
    // Installed before the widget is built, because the delay timer is armed during construction
    // and has to land on this clock.
    platform::ManualClock &clock = useManualClock();
    auto window = makeWindow();
    auto *label = new QLabel(QStringLiteral("section"));
    auto *entrance = new FadeSlideIn(label, milliseconds(150), window.get());
    entrance->setGeometry(0, 0, 300, 100);
    entrance->show();
    EXPECT_FALSE(entrance->hasStarted());
    EXPECT_FALSE(label->isVisible());

    // One millisecond short of the 150 ms delay nothing may have started; the next one reaches it
    // exactly.
    clock.advance(milliseconds(149));
    EXPECT_FALSE(entrance->hasStarted());
    clock.advance(milliseconds(1));
    EXPECT_TRUE(entrance->hasStarted());
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(label->y(), 10); // starts a tenth of its height lower
    ASSERT_TRUE(test::waitUntil([&] { return entrance->isFinished(); }));
    EXPECT_EQ(label->geometry(), QRect(0, 0, 300, 100));
    // The finished entrance must leave no effect behind, since Qt paints a widget that has one
    // through an extra offscreen step.
    EXPECT_EQ(label->graphicsEffect(), nullptr);
    EXPECT_DOUBLE_EQ(entrance->progress(), 1.0);
}

TEST_F(AnimationTest, FadeSlideInGoneBeforeItsDelayNeverStarts)
{
    platform::ManualClock &clock = useManualClock();
    auto *entrance = new FadeSlideIn(new QLabel(QStringLiteral("x")), milliseconds(500));
    // The widget is never shown, so this also proves that the constructor arms the timer. Deleting
    // the widget must cancel it, or the callback would later run on a destroyed object.
    EXPECT_EQ(clock.activeTimerCount(), 1);
    delete entrance;
    EXPECT_EQ(clock.activeTimerCount(), 0);
    clock.advance(milliseconds(1000)); // nothing fires into the dead view
}

TEST(FadeSlideInCurve, EaseOutControlPoints)
{
    const QEasingCurve curve = FadeSlideIn::easeOut();
    EXPECT_DOUBLE_EQ(curve.valueForProgress(0), 0);
    EXPECT_DOUBLE_EQ(curve.valueForProgress(1), 1);
    // A straight line would give 0.5 here.
    EXPECT_GT(curve.valueForProgress(0.5), 0.65); // fast start, slow end
    const QEasingCurve inOut = HoverCard::easeInOut();
    // A symmetric curve is half done at half time; the tolerance allows for its being solved
    // numerically.
    EXPECT_NEAR(inOut.valueForProgress(0.5), 0.5, 0.01);
}

TEST_F(AnimationTest, HoverCardLiftsOnlyWhenHoverIsEnabled)
{
    useTheme(settings::AppThemeMode::dark);
    auto window = makeWindow();
    HoverCard::Options still;
    still.hoverEnabled = false;
    auto *fixed = new HoverCard(new QLabel(QStringLiteral("fixed")), still, window.get());
    fixed->show();
    // Taken before the hover, so the later comparison does not depend on a particular resting
    // colour.
    const QColor restingOutline = fixed->outlineColor();
    hover(fixed, true);
    EXPECT_FALSE(fixed->isHovered());
    EXPECT_EQ(fixed->lift(), 0);
    EXPECT_EQ(fixed->outlineColor(), restingOutline);

    auto *lively = new HoverCard(new QLabel(QStringLiteral("lively")), HoverCard::Options{}, window.get());
    lively->show();
    hover(lively, true);
    EXPECT_TRUE(lively->isHovered());
    // The outline switches as soon as the pointer enters, so it is checked directly; the lift is
    // animated and has to be waited for. Alpha 51 is 20 % of 255.
    EXPECT_EQ(lively->outlineColor(), QColor(255, 255, 255, 51));
    ASSERT_TRUE(test::waitUntil([&] { return lively->lift() == HoverCard::kLift; }));
    hover(lively, false);
    EXPECT_FALSE(lively->isHovered());
    ASSERT_TRUE(test::waitUntil([&] { return lively->lift() == 0; }));
}

TEST_F(AnimationTest, AnimatedBackgroundRedrawsOnSettingsChanges)
{
    useTheme(settings::AppThemeMode::light);
    auto window = makeWindow({400, 300});
    auto *background = new AnimatedBackground(new QLabel(QStringLiteral("content")), milliseconds(30000), window.get());
    background->setGeometry(window->rect());
    background->show();
    EXPECT_EQ(background->duration(), milliseconds(30000));
    // The last pixel of the 400 by 300 area, at the bottom right.
    const QColor lightCorner = test::grabImage(*background).pixelColor(399, 299);
    EXPECT_EQ(lightCorner, QColor(0xF0, 0xB4, 0xFF));

    // Showing and sizing the widget may already have caused rebuilds, so the check is relative:
    // one settings change adds exactly one.
    const int rebuilds = background->rebuildCount();
    useTheme(settings::AppThemeMode::dark);
    EXPECT_EQ(background->rebuildCount(), rebuilds + 1);
    EXPECT_EQ(test::grabImage(*background).pixelColor(399, 299), QColor(0x3D, 0x1F, 0x3D));
    // Before (-0.8, -0.8) the wash keeps its first colour.
    EXPECT_EQ(test::grabImage(*background).pixelColor(0, 0), QColor(0x1A, 0x4D, 0x5C));
}

TEST_F(AnimationTest, AVeilFadesContentIntoTheBackgroundAroundItsOwnEffects)
{
    useTheme(settings::AppThemeMode::light);
    auto window = makeWindow({400, 300});
    auto *content = new QWidget;
    auto *text = new QLabel(QStringLiteral("content"), content);
    text->setGeometry(0, 0, 400, 300);
    // Makes the label fill itself with the black set below, so content has a known opaque colour
    // even where there is no text.
    text->setAutoFillBackground(true);
    QPalette ink = text->palette();
    ink.setColor(QPalette::Window, Qt::black);
    text->setPalette(ink);
    // An effect inside the faded content, as the settings page's entrances hold.
    auto *inner = new QGraphicsOpacityEffect(text);
    // At full opacity the effect leaves the black unchanged, so later differences in the pixel
    // come from the veil.
    inner->setOpacity(1.0);
    text->setGraphicsEffect(inner);
    // The column holds both the stack with the content and the veil. The veil is created after its
    // sibling and so lies above it, covering the content without putting an effect around it.
    auto *column = new QWidget;
    auto *stack = new QWidget(column);
    content->setParent(stack);
    stack->setGeometry(0, 0, 400, 300);
    auto *veil = new BackgroundVeil(stack, column);
    auto *background = new AnimatedBackground(column, milliseconds(30000), window.get());
    background->setGeometry(window->rect());
    background->show();
    QApplication::processEvents();

    const QPoint corner(399, 299);
    EXPECT_FALSE(veil->isVisible());
    EXPECT_EQ(test::grabImage(*window).pixelColor(corner), QColor(Qt::black));
    // Full cover hides the black entirely and shows the same corner colour as the bare light
    // background.
    veil->setCover(1.0);
    EXPECT_TRUE(veil->isVisible());
    EXPECT_EQ(test::grabImage(*window).pixelColor(corner), QColor(0xF0, 0xB4, 0xFF));
    // Half cover over black halves the background: 240 becomes 120 and 255 about 127, with two
    // levels allowed for rounding.
    veil->setCover(0.5);
    const QColor half = test::grabImage(*window).pixelColor(corner);
    EXPECT_NEAR(half.red(), 0xF0 / 2, 2);
    EXPECT_NEAR(half.blue(), 0xFF / 2, 2);
    veil->setCover(0);
    EXPECT_FALSE(veil->isVisible());

    // It follows what it covers.
    stack->setGeometry(10, 20, 200, 100);
    // Veil and stack share a parent, so the two rectangles can be compared without mapping
    // coordinates.
    EXPECT_EQ(veil->geometry(), QRect(10, 20, 200, 100));
}

TEST_F(AnimationTest, SplashStartsItsEntranceAndShimmerOnTime)
{
    platform::ManualClock &clock = useManualClock();
    // QPointer turns null if the widget is destroyed elsewhere, which would make the closing
    // delete do nothing.
    QPointer<SplashScreen> splash = new SplashScreen;
    splash->resize(600, 400);
    splash->show();
    EXPECT_FALSE(splash->isEntranceRunning());
    clock.advance(milliseconds(299));
    EXPECT_FALSE(splash->isEntranceRunning());
    clock.advance(milliseconds(1));
    EXPECT_TRUE(splash->isEntranceRunning());
    EXPECT_FALSE(splash->isShimmerRunning());
    // 299 + 1 + 700 brings the clock to 1000 ms, by which time the shimmer must be running; at 300
    // ms, when the entrance began, it was not.
    clock.advance(milliseconds(700));
    EXPECT_TRUE(splash->isShimmerRunning());

    // The title is drawn in grey on the fixed dark ground once it has faded in.
    QImage frame(600, 400, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&frame);
    // Drawing into an image with explicit arguments fixes the moment shown, so the result does not
    // hang on where the running animations stand.
    splash->paintFrame(painter, QRectF(frame.rect()), 0.0, 1.0, std::nullopt);
    painter.end();
    EXPECT_EQ(frame.pixelColor(2, 2), QColor(0x0A, 0x0E, 0x1A));
    bool titleDrawn = false;
    // Glyph shapes differ between fonts, so the middle row is searched for one bright pixel
    // instead of testing a fixed point. The ground's lightness is only 18, (26 + 10) / 2, far
    // below the limit of 150.
    for (int x = 150; x < 450 && !titleDrawn; ++x)
        titleDrawn = frame.pixelColor(x, 200).lightness() > 150;
    EXPECT_TRUE(titleDrawn);

    delete splash;
    // With the entrance and shimmer already triggered, deleting the splash must still leave no
    // timer pending on the clock.
    EXPECT_EQ(clock.activeTimerCount(), 0);
}
