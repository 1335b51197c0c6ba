/*
 * Checks QR encoding at two levels: the bare module image, with one pixel per module, and the view
 * that paints it with a border. Module images are recognised by their width and by the finder
 * squares in three corners, and the painted view by sampling pixels at computed edges.
 */
#include "ui/qr_code_view.h"

#include <gtest/gtest.h>

#include <QImage>

namespace solvane::test {
namespace {

using ui::QrCodeView;

// Splits grey levels in the middle, so blended edge pixels still count as one or the other.
bool isDark(const QImage &image, int x, int y) { return qGray(image.pixel(x, y)) < 128; }

// The 7×7 finder square: dark ring, light ring, dark 3×3 core.
bool hasFinderAt(const QImage &modules, int left, int top)
{
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x) {
            const bool ring = x == 0 || y == 0 || x == 6 || y == 6;
            const bool core = x >= 2 && x <= 4 && y >= 2 && y <= 4;
            // Every module must match, light ones too: (0, 0) and (3, 3) are dark, while (1, 1)
            // lies between ring and core and must be light.
            if (isDark(modules, left + x, top + y) != (ring || core))
                return false;
        }
    return true;
}

TEST(QrCodeTest, ModulesCarryFinderPatternsAndGrowWithTextAndLevel)
{
    struct Case {
        QString text;
        QrCodeView::Level level;
        int width;
    };
    const Case cases[] = {
        {QStringLiteral("ABC"), QrCodeView::Level::low, 21},
        // 17 bytes fit version 1 at L, not at M.
        {QString(17, QLatin1Char('x')), QrCodeView::Level::low, 21},
        {QString(17, QLatin1Char('x')), QrCodeView::Level::medium, 25},
        {QStringLiteral("https://example.com/#/register?code=AbC123"), QrCodeView::Level::low, 29},
    };
    // Version 1 is 21 modules wide and each further version adds 4, so 25 is version 2 and 29 is
    // version 3. The 42 byte address is too long for version 2 at L, which holds 32 bytes.
    for (const Case &c : cases) {
        const QImage modules = ui::encodeQrModules(c.text, c.level);
        ASSERT_FALSE(modules.isNull()) << c.text.toStdString();
        EXPECT_EQ(modules.width(), c.width) << c.text.toStdString();
        // For 21 modules this is 14, the first column or row of the far squares. The bottom right
        // corner has no finder square, so it is not checked.
        const int far = modules.width() - 7;
        EXPECT_TRUE(hasFinderAt(modules, 0, 0) && hasFinderAt(modules, far, 0) && hasFinderAt(modules, 0, far));
    }
}

TEST(QrCodeTest, TextBeyondTheLargestCodeIsNotEncoded)
{
    // The largest code, version 40 at L, holds 2953 bytes. The view survives the failure and
    // encodes again once it gets a shorter text.
    QrCodeView view(QString(3000, QLatin1Char('a')), QrCodeView::Level::low, 10);
    EXPECT_FALSE(view.isEncoded());
    view.setText(QStringLiteral("short"));
    EXPECT_TRUE(view.isEncoded());
}

TEST(QrCodeTest, PaintedCodeKeepsItsWhiteBorderAndWholePixelModules)
{
    QrCodeView view(QStringLiteral("ABC"), QrCodeView::Level::low, 10);
    view.resize(200, 200);
    const QImage shot = view.grab().toImage();
    // 180 px inside the border hold 21 modules of 8 px, centred.
    const int modulePixels = 8;
    // The code takes 168 of 200 px, which leaves 16 on each side: the 10 px border plus 6 px lost
    // by rounding modules down to whole pixels.
    const int origin = (200 - 21 * modulePixels) / 2;
    for (int i = 0; i < 10; ++i)
        EXPECT_FALSE(isDark(shot, i, i));
    EXPECT_TRUE(isDark(shot, origin, origin));
    EXPECT_FALSE(isDark(shot, origin - 1, origin));
    // The finder's top row spans 7 modules, pixels 16 to 71, and 72 is already light. Checking
    // both neighbours shows that the edge is sharp.
    EXPECT_TRUE(isDark(shot, origin + 7 * modulePixels - 1, origin));
    EXPECT_FALSE(isDark(shot, origin + 7 * modulePixels, origin));
}

} // namespace
} // namespace solvane::test
