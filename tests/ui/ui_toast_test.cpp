/*
 * Checks how toasts look, how long texts are cut and how a window's ToastMessenger shows them one
 * after another. The showing functions hand a message to the messenger of the given window, which
 * takes a toast through the phases entering, showing, leaving and idle. Display time runs on a
 * manual clock that tests advance themselves, while entering and leaving go on without it, so
 * tests wait for a phase before they move the clock.
 */
#include "support/ui_test_support.h"
#include "ui/app_theme.h"
#include "ui/theme_provider.h"
#include "ui/toast.h"

#include <QSignalSpy>

using namespace solvane;
using namespace solvane::ui;

namespace {

class ToastTest : public test::UiTest {
protected:
    // Waits until the toast that is entering has fully arrived.
    bool waitShowing(ToastMessenger &messenger)
    {
        return test::waitUntil([&] { return messenger.phase() == ToastMessenger::Phase::showing; });
    }
};

// Default branding with only success and warning replaced by easily recognised values, so a check
// can tell a brand colour from a built-in one.
AppColors brandColors(bool light)
{
    ui::BrandPalette brand = ui::BrandPalette::from(panel::AirportBranding{});
    brand.success = 0xFF112233;
    brand.warning = 0xFF445566;
    return ui::ThemeProvider::colorsFor(brand, light);
}

} // namespace

TEST(ToastStyleTest, KindsTakeTheirColours)
{
    // Both modes go through the same checks. The fill's alpha depends on the mode alone: 217 of
    // 255 is about 85% in light, and 153 is 60% in dark.
    for (bool light : {true, false}) {
        SCOPED_TRACE(light);
        const AppColors &builtIn = AppColors::builtIn(light);
        const AppColors branded = brandColors(light);

        // Error toasts look the same under any branding.
        const ToastStyle error = toastStyleFor(ToastType::error, light, builtIn);
        const ToastStyle brandedError = toastStyleFor(ToastType::error, light, branded);
        EXPECT_EQ(error.fill, brandedError.fill);
        EXPECT_EQ(error.outline, brandedError.outline);
        EXPECT_EQ(error.iconColor, light ? QColor(0xDC, 0x26, 0x26) : QColor(0xF8, 0x71, 0x71));

        // Success and warning follow the brand, info keeps the built-in colours.
        EXPECT_EQ(toastStyleFor(ToastType::success, light, branded).iconColor, branded.successColor);
        EXPECT_EQ(toastStyleFor(ToastType::success, light, branded).outline, branded.successBorder);
        EXPECT_EQ(toastStyleFor(ToastType::warning, light, branded).iconColor, branded.warningColor);
        EXPECT_EQ(toastStyleFor(ToastType::info, light, branded).iconColor, builtIn.infoColor);
        EXPECT_EQ(toastStyleFor(ToastType::info, light, branded).outline, builtIn.infoBorder);

        // The fill's own alpha is replaced.
        for (ToastType type : {ToastType::success, ToastType::error, ToastType::warning, ToastType::info})
            EXPECT_EQ(toastStyleFor(type, light, branded).fill.alpha(), light ? 217 : 153);
        EXPECT_EQ(error.textColor, light ? QColor(0x1F, 0x29, 0x37) : QColor(Qt::white));
    }
}

TEST(ToastStyleTest, LongMessagesStopAtThreeLinesWithAnEllipsis)
{
    const QFont font = appFont(14, 500);
    QStringList tenLines;
    for (int i = 1; i <= 10; ++i)
        tenLines << QStringLiteral("line %1").arg(i);
    // Explicit line breaks count towards the limit. Ten lines come in and three go out, the third
    // marked because text was dropped after it.
    const QStringList shown = elideToLines(tenLines.join(QLatin1Char('\n')), font, 300, 3);
    ASSERT_EQ(shown.size(), 3);
    // Trimmed because white space at the end of a line does not matter here.
    EXPECT_EQ(shown[0].trimmed(), "line 1");
    EXPECT_TRUE(shown[2].startsWith(QStringLiteral("line 3")));
    EXPECT_TRUE(shown[2].endsWith(QChar(0x2026)));

    // No line breaks here, so the text has to be wrapped by width before it is cut.
    const QString paragraph = QStringLiteral("word ").repeated(200);
    const QStringList wrapped = elideToLines(paragraph, font, 200, 3);
    ASSERT_EQ(wrapped.size(), 3);
    EXPECT_TRUE(wrapped[2].endsWith(QChar(0x2026)));
    // The ellipsis has to fit into the width as well, not be added beyond it; the half pixel
    // allows for fractional font metrics.
    EXPECT_LE(QFontMetricsF(font).horizontalAdvance(wrapped[2]), 200.5);

    // A text that fits comes back unchanged, without an ellipsis.
    const QStringList shortText = elideToLines(QStringLiteral("Saved"), font, 200, 3);
    EXPECT_EQ(shortText, QStringList{QStringLiteral("Saved")});
}

TEST_F(ToastTest, ShowsAtTheBottomForTwoSeconds)
{
    // Installed before the first toast, so that its display time is measured on this clock.
    platform::ManualClock &clock = useManualClock();
    auto window = makeWindow({800, 600});
    showSuccessToast(window.get(), QStringLiteral("Saved"));
    ToastMessenger &messenger = ToastMessenger::of(window.get());
    ASSERT_TRUE(messenger.current());
    EXPECT_EQ(messenger.current()->message(), "Saved");
    EXPECT_EQ(messenger.current()->type(), ToastType::success);
    // The toast keeps 16 px from the sides and 12 px from the bottom. As right() and bottom() name
    // the last pixel inside, they are 783 and 587 in an 800×600 window.
    const QRect box = messenger.current()->geometry();
    EXPECT_EQ(box.left(), 16);
    EXPECT_EQ(box.right(), 800 - 16 - 1);
    EXPECT_EQ(box.bottom(), 600 - 12 - 1);
    EXPECT_GE(box.height(), 48);

    // The two seconds count from full arrival, so the clock may only be moved after this phase is
    // reached.
    ASSERT_TRUE(waitShowing(messenger));
    // Stops one millisecond short and then takes the last step, which pins the limit to exactly
    // 2000 ms.
    clock.advance(std::chrono::milliseconds(1999));
    EXPECT_EQ(messenger.phase(), ToastMessenger::Phase::showing);
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(messenger.phase(), ToastMessenger::Phase::leaving);
    // The clock is not moved again: leaving finishes by itself, and then the messenger holds no
    // toast.
    ASSERT_TRUE(test::waitUntil([&] { return messenger.phase() == ToastMessenger::Phase::idle; }));
    EXPECT_FALSE(messenger.current());
}

TEST_F(ToastTest, AShownToastAreaKeepsToastsBesideTheSidebar)
{
    useManualClock();
    auto window = makeWindow({1000, 720});
    auto *sidebar = new QWidget(window.get());
    sidebar->setGeometry(0, 0, 220, 720);
    auto *content = new QWidget(window.get());
    content->setGeometry(220, 38, 780, 682);
    // The toast is laid out within this widget's rectangle but positioned in window coordinates,
    // so its left edge is 220 + 16 = 236 and its right edge is still measured from the window's
    // 1000.
    setToastArea(content);
    sidebar->show();
    content->show();

    showErrorToast(window.get(), QStringLiteral("Connection failed"));
    ToastMessenger &messenger = ToastMessenger::of(window.get());
    ASSERT_TRUE(messenger.current());
    const QRect box = messenger.current()->geometry();
    EXPECT_EQ(box.left(), 220 + 16);
    EXPECT_EQ(box.right(), 1000 - 16 - 1);
    EXPECT_EQ(box.bottom(), 720 - 12 - 1);
    EXPECT_FALSE(box.intersects(sidebar->geometry()));

    // A resize of the window places it again; a hidden area leaves the whole window.
    content->setGeometry(220, 38, 680, 562);
    // No layout manages the area, so its geometry was set first: the window's resize places the
    // toast from the area as it is then. 220 + 680 gives the new right edge of 900.
    window->resize(900, 600);
    EXPECT_EQ(messenger.current()->geometry().right(), 900 - 16 - 1);
    content->hide();
    // The width differs from the last one so that a resize really happens; hiding the area is
    // followed here by a new placement, and the left edge falls back to 16.
    window->resize(880, 600);
    EXPECT_EQ(messenger.current()->geometry().left(), 16);
}

TEST_F(ToastTest, QuickSuccessionShowsEveryToastInOrder)
{
    platform::ManualClock &clock = useManualClock();
    auto window = makeWindow();
    ToastMessenger &messenger = ToastMessenger::of(window.get());
    QStringList shown;
    // Connected before the first toast is requested, so that its signal is not missed.
    QObject::connect(&messenger, &ToastMessenger::toastShown, [&](const QString &m) { shown << m; });

    // The three calls follow each other without the event loop running, so the later two arrive
    // while the first is still entering.
    showInfoToast(window.get(), QStringLiteral("first"));
    showWarningToast(window.get(), QStringLiteral("second"));
    showErrorToast(window.get(), QStringLiteral("third"));
    // The first leaves at once for the second; the third waits its turn.
    ASSERT_TRUE(test::waitUntil([&] { return shown.size() == 2; }));
    // The clock has not moved, so the second toast did not wait for the first one's two seconds.
    EXPECT_EQ(shown, (QStringList{"first", "second"}));
    ASSERT_TRUE(waitShowing(messenger));
    EXPECT_EQ(messenger.current()->message(), "second");
    // The toast on screen is not counted as pending; only the third is left.
    EXPECT_EQ(messenger.pendingCount(), 1);

    // One full display time ends the second toast and brings in the third.
    clock.advance(ToastMessenger::kDisplayTime);
    ASSERT_TRUE(test::waitUntil([&] { return shown.size() == 3; }));
    EXPECT_EQ(shown, (QStringList{"first", "second", "third"}));
    ASSERT_TRUE(waitShowing(messenger));
    EXPECT_EQ(messenger.current()->type(), ToastType::error);
}

TEST_F(ToastTest, EachWindowHasItsOwnQueueAndAMissingWindowIsLogged)
{
    auto first = makeWindow();
    auto second = makeWindow();
    showInfoToast(first.get(), QStringLiteral("a"));
    showInfoToast(second.get(), QStringLiteral("b"));
    // The messenger belongs to the window: the two are different objects, and each holds only its
    // own window's message.
    EXPECT_NE(&ToastMessenger::of(first.get()), &ToastMessenger::of(second.get()));
    EXPECT_EQ(ToastMessenger::of(first.get()).current()->message(), "a");
    EXPECT_EQ(ToastMessenger::of(second.get()).current()->message(), "b");

    // Leaves no active window that could stand in for the null argument below.
    QApplication::setActiveWindow(nullptr);
    // The capture has to exist before the call, or the message would be missed. The toast is
    // dropped with a log line, not a crash.
    test::LogCapture log;
    showInfoToast(nullptr, QStringLiteral("nowhere"));
    EXPECT_TRUE(log.contains(QStringLiteral("[Toast] No window to show a toast in")));
}
