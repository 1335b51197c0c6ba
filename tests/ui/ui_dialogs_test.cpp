/*
 * Checks the dialogs, tappable surfaces and cached painting of the widget kit in real windows.
 * Dialogs open through a DialogRoute, which covers the page, takes the input and emits closed with
 * a result; RouteWatch records that signal, and clickAt sends clicks by window position so that
 * whatever lies on top receives them. A route reports closing at once but its object is destroyed
 * later, so tests that reuse the window wait for destroyed first. The remaining tests read
 * colours, decorations and draw counts directly from the widgets.
 */
#include "support/ui_test_support.h"
#include "ui/cached_layer.h"
#include "ui/circle_badge.h"
#include "ui/dialogs.h"
#include "ui/glass_card.h"
#include "ui/gradient_button.h"
#include "ui/pressable_area.h"
#include "ui/theme_access.h"

#include <QAccessible>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

using namespace solvane;
using namespace solvane::ui;

namespace {

class DialogTest : public test::UiTest {};

// The result a route closed with; an invalid QVariant when none.
struct RouteWatch {
    // The member context is the receiver of the connection, so the connection ends with the watch.
    // A route that outlives the watch then cannot call the lambda with a dead this pointer.
    explicit RouteWatch(DialogRoute *route)
    {
        QObject::connect(route, &DialogRoute::closed, &context, [this](const QVariant &r) {
            result = r;
            ++count;
        });
    }
    QObject context;
    QVariant result;
    int count = 0;
};

// A click where the window system would deliver it: to the topmost widget
// under the point.
void clickAt(QWidget *window, QPoint at)
{
    // childAt returns null where no child lies under the point; the click then belongs to the
    // window itself.
    QWidget *target = window->childAt(at);
    if (!target)
        target = window;
    // QTest takes positions relative to the target widget, so the window position is converted
    // first.
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(window, at));
}

QPoint centreOf(QWidget *widget, QWidget *in) { return widget->mapTo(in, widget->rect().center()); }

} // namespace

TEST_F(DialogTest, ConfirmDialogAnswersTrueOrFalse)
{
    auto window = makeWindow();
    for (bool confirm : {true, false}) {
        SCOPED_TRACE(confirm);
        DialogRoute *route = ConfirmDialog::show(window.get(), {"Remove device?", "It will be signed out.", "Remove",
                                                                "Cancel"});
        RouteWatch watch(route);
        auto *dialog = qobject_cast<ConfirmDialog *>(route->body());
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->confirmButton()->label(), "Remove");
        EXPECT_TRUE(dialog->confirmButton()->isPrimary());
        EXPECT_TRUE(dialog->confirmButton()->isDestructive());
        EXPECT_FALSE(dialog->cancelButton()->isPrimary());
        // Both buttons share the row equally.
        EXPECT_EQ(dialog->confirmButton()->width(), dialog->cancelButton()->width());

        GradientButton *button = confirm ? dialog->confirmButton() : dialog->cancelButton();
        // Clicking by window position, not on the button directly, also proves that nothing covers
        // the button.
        clickAt(window.get(), centreOf(button, window.get()));
        EXPECT_EQ(watch.count, 1);
        EXPECT_EQ(watch.result, QVariant(confirm));
        // The route has already reported closing but must still exist here, as the spy attaches to
        // it after the click. Waiting for its destruction lets the next pass start with a window
        // that holds no old route.
        QSignalSpy gone(route, &QObject::destroyed);
        ASSERT_TRUE(gone.wait(2000));
    }
}

TEST_F(DialogTest, BarrierTapAndEscapeDismissOnlyDismissibleDialogs)
{
    auto window = makeWindow();
    DialogRoute *confirm = ConfirmDialog::show(window.get(), {"t", "m", "ok", "no"});
    RouteWatch watch(confirm);
    // A point near the window's corner misses the dialog body and lands on the barrier around it.
    clickAt(window.get(), QPoint(5, 5));
    EXPECT_EQ(watch.count, 1);
    // Dismissing gives an invalid QVariant, which a caller can tell apart from the false of the
    // cancel button.
    EXPECT_FALSE(watch.result.isValid());

    DialogRoute *loading = LoadingDialog::show(window.get(), QStringLiteral("Removing…"));
    RouteWatch loadingWatch(loading);
    clickAt(window.get(), QPoint(5, 5));
    QTest::keyClick(loading, Qt::Key_Escape);
    EXPECT_EQ(loadingWatch.count, 0);
    EXPECT_TRUE(loading->isVisible());
    auto *body = qobject_cast<LoadingDialog *>(loading->body());
    ASSERT_TRUE(body);
    EXPECT_TRUE(body->badge()->isSpinning());

    // The caller closes it when the work is done.
    loading->close();
    EXPECT_EQ(loadingWatch.count, 1);
    // The body can still be read after close() because the route is not deleted within that call;
    // the spinner has to stop right away, not at deletion.
    EXPECT_FALSE(body->badge()->isSpinning());
}

TEST_F(DialogTest, ThePageBehindGetsNoInputWhileADialogIsOpen)
{
    auto window = makeWindow();
    auto *field = new QLineEdit(window.get());
    field->setGeometry(10, 10, 200, 30);
    field->show();
    field->setFocus();
    DialogRoute *route = ConfirmDialog::show(window.get(), {"t", "m", "ok", "no"});

    EXPECT_EQ(window->childAt(QPoint(20, 20)), route); // the barrier covers the field
    clickAt(window.get(), QPoint(20, 20));
    EXPECT_FALSE(route->isVisible()); // dismissible: the tap closed it
    QSignalSpy gone(route, &QObject::destroyed);
    ASSERT_TRUE(gone.wait(2000));

    DialogRoute::Options sticky;
    sticky.barrierDismissible = false;
    route = DialogRoute::open(window.get(), new QLabel(QStringLiteral("busy")), sticky);
    // Focus is requested in code here, which no barrier click could intercept, so the route has to
    // turn it away itself.
    field->setFocus(Qt::TabFocusReason);
    EXPECT_FALSE(field->hasFocus());
    // QTest delivers keys straight to the given widget whether or not it has focus. The keys
    // themselves must therefore be blocked, and the same call works again as soon as the route is
    // closed.
    QTest::keyClicks(field, QStringLiteral("abc"));
    EXPECT_TRUE(field->text().isEmpty());
    route->close();
    QTest::keyClicks(field, QStringLiteral("abc"));
    EXPECT_EQ(field->text(), "abc");
}

TEST_F(DialogTest, PopClosuresCloseTheEnclosingRoute)
{
    auto window = makeWindow();
    auto *inner = new QLabel(QStringLiteral("x"));
    // The label sits inside the GlassDialog, so finding the route from it means climbing through
    // more than one parent.
    DialogRoute *route = DialogRoute::open(window.get(), new GlassDialog(inner, QMargins(8, 8, 8, 8), 20));
    RouteWatch watch(route);
    EXPECT_EQ(DialogRoute::enclosing(inner), route);
    EXPECT_EQ(DialogRoute::topmost(window.get()), route);
    // Each helper returns a callable, invoked here on the spot. Both start from the same inner
    // widget, so the second finds a route that is already closing and must leave the count at 1.
    popDialogClosure(inner)();
    popRouteClosure(inner)(); // a second close does nothing more
    EXPECT_EQ(watch.count, 1);
    EXPECT_FALSE(watch.result.isValid());
    popRouteClosure(window.get())(); // outside any route: nothing to close
}

TEST_F(DialogTest, ADialogTakenDownWithItsWindowStillReportsClosing)
{
    auto window = makeWindow();
    DialogRoute *route = ConfirmDialog::show(window.get(), {"t", "m", "ok", "no"});
    RouteWatch watch(route);
    // The watch lives outside the window, so it can still record the signal while the window is
    // torn down. The route pointer must not be used after this line.
    window.reset();
    EXPECT_EQ(watch.count, 1);
}

TEST_F(DialogTest, DialogSurfacesFollowTheTheme)
{
    // Both surfaces are built once and then outlive a theme change. The second pair of checks
    // passes only if fill() looks up the current theme instead of a colour stored at construction.
    useTheme(settings::AppThemeMode::light);
    DialogFrame frame(new QLabel(QStringLiteral("x")));
    GlassDialog glass(new QLabel(QStringLiteral("y")), QMargins(), 16);
    EXPECT_EQ(frame.fill(), QColor(0xF8, 0xF8, 0xFC));
    EXPECT_EQ(glass.fill(), QColor(0xF8, 0xF8, 0xFC));
    useTheme(settings::AppThemeMode::dark);
    EXPECT_EQ(frame.fill(), QColor(0x18, 0x18, 0x20, 240));
    EXPECT_EQ(glass.fill(), QColor(0x20, 0x15, 0x30, 230));
    EXPECT_EQ(frame.layout()->contentsMargins(), QMargins(24, 24, 24, 24));
}

TEST_F(DialogTest, PressableAreaTapsOnlyWithACallback)
{
    auto window = makeWindow();
    int taps = 0;
    PressableArea::Options options;
    options.onTap = [&] { ++taps; };
    options.semanticLabel = QStringLiteral("Open devices");
    options.minSize = 44;
    auto *area = new PressableArea(new QLabel(QStringLiteral("Devices")), options, window.get());
    area->move(10, 10);
    area->show();
    // The label alone may be smaller than 44 px, so the minimum has to apply to width and height
    // separately.
    EXPECT_GE(area->width(), 44);
    EXPECT_GE(area->height(), 44);
    QTest::mouseClick(area, Qt::LeftButton);
    area->setFocus();
    QTest::keyClick(area, Qt::Key_Space);
    // One tap came from the mouse and one from the Space key.
    EXPECT_EQ(taps, 2);

    QAccessibleInterface *announced = QAccessible::queryAccessibleInterface(area);
    ASSERT_TRUE(announced);
    EXPECT_EQ(announced->role(), QAccessible::Button);
    EXPECT_EQ(announced->text(QAccessible::Name), "Open devices");
    EXPECT_FALSE(announced->state().disabled);

    // Without onTap the area is inert: it still announces itself as a button, but a disabled one,
    // and it takes no focus, so keyboard users skip it.
    PressableArea::Options inert;
    inert.semanticLabel = QStringLiteral("Nothing");
    auto *disabled = new PressableArea(new QLabel(QStringLiteral("Off")), inert, window.get());
    disabled->show();
    QTest::mouseClick(disabled, Qt::LeftButton);
    QTest::keyClick(disabled, Qt::Key_Return);
    EXPECT_EQ(taps, 2);
    EXPECT_FALSE(disabled->isInteractive());
    QAccessibleInterface *off = QAccessible::queryAccessibleInterface(disabled);
    ASSERT_TRUE(off);
    EXPECT_EQ(off->role(), QAccessible::Button);
    EXPECT_TRUE(off->state().disabled);
    EXPECT_EQ(disabled->focusPolicy(), Qt::NoFocus);

    // A release outside the area is not a tap.
    QTest::mousePress(area, Qt::LeftButton);
    // The press was inside, and (-5, -5) lies beyond the area's top left corner, so the count
    // stays at 2.
    QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(-5, -5));
    EXPECT_EQ(taps, 2);
}

TEST_F(DialogTest, GlassCardDecorationRules)
{
    useTheme(settings::AppThemeMode::dark);
    GlassCard::Options plain;
    GlassCard card(new QLabel(QStringLiteral("x")), plain);
    BoxDecoration d = card.effectiveDecoration();
    // With no options set, the border and gradient come from the palette; paletteFor(false) is the
    // dark one, matching the theme set above.
    EXPECT_EQ(d.borderColor, paletteFor(false).paletteBorderColor());
    EXPECT_EQ(d.borderWidth, 1.0);
    ASSERT_TRUE(d.gradient);
    EXPECT_EQ(d.gradient->colors, paletteFor(false).glassGradientColors());

    GlassCard::Options highlighted;
    highlighted.isHighlighted = true;
    d = GlassCard(new QLabel, highlighted).effectiveDecoration();
    // Highlighting draws a wider border, 1.5 instead of 1, in the scheme's primary colour at about
    // half opacity (128 of 255).
    QColor primary = appColorScheme().primary;
    primary.setAlpha(128);
    EXPECT_EQ(d.borderColor, primary);
    EXPECT_EQ(d.borderWidth, 1.5);
    // The accent takes the place of the primary colour but keeps the same alpha, so pure green
    // becomes (0, 255, 0, 128). A plain background colour removes the gradient.
    highlighted.accentColor = QColor(Qt::green);
    highlighted.backgroundColor = QColor(Qt::blue);
    d = GlassCard(new QLabel, highlighted).effectiveDecoration();
    EXPECT_EQ(d.borderColor, QColor(0, 255, 0, 128));
    EXPECT_EQ(d.color, QColor(Qt::blue));
    EXPECT_FALSE(d.gradient);
    // An explicit border colour beats the accent and is used as given, so red stays fully opaque.
    highlighted.borderColor = QColor(Qt::red);
    EXPECT_EQ(GlassCard(new QLabel, highlighted).effectiveDecoration().borderColor, QColor(Qt::red));

    // A full decoration wins over every other look option.
    GlassCard::Options decorated = highlighted;
    BoxDecoration own;
    own.color = QColor(Qt::yellow);
    own.borderRadius = 3;
    decorated.decoration = own;
    d = GlassCard(new QLabel, decorated).effectiveDecoration();
    EXPECT_EQ(d.color, QColor(Qt::yellow));
    // The options still carry the red border, yet the result has none: the decoration is taken
    // whole, and its unset fields are not filled in from the other options.
    EXPECT_FALSE(d.borderColor);
    EXPECT_EQ(d.borderRadius, 3);

    // With a tap action the card is tappable as a whole.
    auto window = makeWindow();
    int taps = 0;
    GlassCard::Options tappable;
    tappable.onTap = [&] { ++taps; };
    tappable.margin = QMargins(4, 4, 4, 4);
    auto *tapCard = new GlassCard(new QLabel(QStringLiteral("tap")), tappable, window.get());
    tapCard->setGeometry(0, 0, 200, 80);
    tapCard->show();
    // The topmost widget at this point may be the label inside the card; the tap must reach the
    // card all the same, and exactly once.
    clickAt(window.get(), QPoint(100, 40));
    EXPECT_EQ(taps, 1);
}

TEST_F(DialogTest, CachedLayersRedrawOnlyWhenTheirLookChanges)
{
    CachedLayer layer;
    QImage target(100, 50, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&target);
    int draws = 0;
    // It paints red whatever the key says, so the number of calls depends only on the layer's
    // decision to redraw.
    auto draw = [&](QPainter &p, const QSizeF &size) {
        ++draws;
        p.fillRect(QRectF(QPointF(0, 0), size), Qt::red);
    };
    // The list in braces is the look the layer compares, together with the size. The second call
    // matches the first and reuses its picture; the new colour and then the new width, 90 instead
    // of 100, cost one draw each, which makes three.
    layer.paint(painter, {}, QSizeF(100, 50), {QColor(Qt::red)}, draw);
    layer.paint(painter, {}, QSizeF(100, 50), {QColor(Qt::red)}, draw);
    EXPECT_EQ(draws, 1);
    layer.paint(painter, {}, QSizeF(100, 50), {QColor(Qt::blue)}, draw);
    layer.paint(painter, {}, QSizeF(90, 50), {QColor(Qt::blue)}, draw);
    EXPECT_EQ(draws, 3);
    painter.end();

    // A dialog body painted light, then dark, shows the dark fill.
    useTheme(settings::AppThemeMode::light);
    DialogFrame frame(new QLabel(QStringLiteral(" ")));
    frame.resize(200, 120);
    // (100, 60) is the middle of the 200×120 frame, and the label holds only a space, so the pixel
    // shows the bare fill.
    EXPECT_EQ(test::grabImage(frame).pixelColor(100, 60), QColor(0xF8, 0xF8, 0xFC));
    useTheme(settings::AppThemeMode::dark);
    // The dark fill is slightly transparent (alpha 240), so the grabbed pixel also depends on what
    // lies beneath; only its lightness is checked, not an exact colour.
    EXPECT_LT(test::grabImage(frame).pixelColor(100, 60).lightness(), 80);
}
