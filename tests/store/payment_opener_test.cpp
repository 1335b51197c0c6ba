// Under X the desktop's own link opening answers whether xdg-open started, not
// whether anything opened the page ("no method available" read as opened). The
// payment flow reports xdg-open's verdict: checked in a child of this program
// on a private Xvfb, with the fake xdg-open first on PATH.
#include "store/payment_link.h"
#include "support/fake_system_commands.h"
#include "support/screen_gallery.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

namespace solvane::test {
namespace {

constexpr char kPaymentOpenerChildVariable[] = "SOLVANE_PAYMENT_OPENER_CHILD";
const QString kPaymentPage = QStringLiteral("https://pay.fake.example/checkout/T2?method=1");

TEST(PaymentOpenerChild, TellsWhetherTheDesktopOpenedThePage)
{
    if (qEnvironmentVariableIsEmpty(kPaymentOpenerChildVariable))
        GTEST_SKIP() << "runs in a child under Xvfb";
    FakeSystemCommands commands;
    commands.setState(QStringLiteral("xdg-open"), {{"exit", 3}});
    EXPECT_FALSE(runTask(store::openPaymentUrl(kPaymentPage)));
    EXPECT_FALSE(commands.calls(QStringLiteral("xdg-open")).empty());

    commands.setState(QStringLiteral("xdg-open"), {{"exit", 0}});
    EXPECT_TRUE(runTask(store::openPaymentUrl(kPaymentPage)));
}

TEST(PaymentOpener, ReportsTheDesktopsVerdictUnderX)
{
    if (!qEnvironmentVariableIsEmpty(kPaymentOpenerChildVariable))
        GTEST_SKIP() << "the child itself";
    const std::optional<GalleryRun> child =
        runGalleryUnderXvfb(kPaymentOpenerChildVariable, QStringLiteral("PaymentOpenerChild.*"));
    if (!child)
        GTEST_SKIP() << "Xvfb is not installed";
    EXPECT_EQ(child->exitCode, 0) << child->output.toStdString();
    EXPECT_TRUE(child->output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << child->output.toStdString();
}

} // namespace
} // namespace solvane::test
