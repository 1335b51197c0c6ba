/*
 * Renders the gallery page, two dialogs over it and a splash frame, and saves them as pictures to
 * look at, with a few rough brightness checks. For each mode renderPage sets the theme, builds a
 * fresh page and grabs it; the fixture keeps that page so dialogs can then be opened on it. The
 * picture files land in the test render directory.
 */
#include "support/ui_test_support.h"
#include "ui/dialogs.h"
#include "ui/splash_screen.h"
#include "ui_gallery.h"

#include <QPainter>

#include <iostream>

using namespace solvane;
using namespace solvane::ui;

namespace {

class RenderTest : public test::UiTest {
protected:
    QImage renderPage(bool light, bool withToasts)
    {
        // The theme has to be in place before the page is built, because the page copies its
        // colours during construction.
        useTheme(light ? settings::AppThemeMode::light : settings::AppThemeMode::dark);
        applyAppTheme(*qApp, buildAppTheme(ColorScheme::builtIn(light), AppColors::builtIn(light), light));
        m_page = test::makeGalleryPage(withToasts);
        m_page->show();
        // Lays the page out now instead of waiting for the event loop, so the grab does not catch
        // unplaced widgets.
        m_page->layout()->activate();
        return test::grabImage(*m_page);
    }

    QString save(const QImage &image, const QString &name)
    {
        const QString path = test::renderDir() + QLatin1Char('/') + name;
        // A failed write marks the test as failed but does not stop it, so the remaining pictures
        // are still attempted.
        EXPECT_TRUE(image.save(path)) << path.toStdString();
        return path;
    }

    void TearDown() override
    {
        // The page goes first, while the test environment is still up. The style sheet belongs to
        // the application, which all tests in the process share, so it must not leak into the next
        // one.
        m_page.reset();
        qApp->setStyleSheet(QString());
        UiTest::TearDown();
    }

    std::unique_ptr<QWidget> m_page;
};

// The plain mean of the three channels: (248, 248, 252) gives 249.
int brightness(const QColor &c) { return (c.red() + c.green() + c.blue()) / 3; }

} // namespace

TEST_F(RenderTest, KitPagesRenderInLightAndDark)
{
    for (bool light : {true, false}) {
        const QString mode = light ? QStringLiteral("light") : QStringLiteral("dark");
        const QImage page = renderPage(light, true);
        ASSERT_EQ(page.size(), QSize(1000, 720));
        const QString path = save(page, QStringLiteral("kit-page-%1.png").arg(mode));
        std::cout << "[ render ] " << path.toStdString() << std::endl;
        // The background wash is pale in light and deep in dark.
        const int corner = brightness(page.pixelColor(999, 719 - 200));
        // The sampled pixel is on the right edge, outside the toasts, which end at x = 983. The
        // wide gap between 80 and 180 leaves room for the background's shading.
        if (light)
            EXPECT_GT(corner, 180);
        else
            EXPECT_LT(corner, 80);

        DialogRoute *confirm = ConfirmDialog::show(m_page.get(), {QStringLiteral("Remove this device?"),
                                                                  QStringLiteral("It will be signed out at once."),
                                                                  QStringLiteral("Remove"), QStringLiteral("Cancel")});
        const QImage withDialog = test::grabImage(*m_page);
        save(withDialog, QStringLiteral("kit-confirm-%1.png").arg(mode));
        // Just below the dialog's top edge, so that the sample hits the frame's fill and not the
        // title.
        const QColor frame = withDialog.pixelColor(confirm->body()->geometry().center().x(),
                                                   confirm->body()->geometry().top() + 6);
        EXPECT_EQ(brightness(frame) > 128, light);
        confirm->close();

        DialogRoute *loading = LoadingDialog::show(m_page.get(), QStringLiteral("正在删除设备…"));
        save(test::grabImage(*m_page), QStringLiteral("kit-loading-%1.png").arg(mode));
        loading->close();
        // Lets events left by the closed routes run before the next pass replaces the page.
        QCoreApplication::processEvents();
    }

    SplashScreen splash;
    splash.resize(1000, 720);
    QImage frame(1000, 720, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&frame);
    // The frame is painted with fixed values instead of being grabbed from a running splash, so
    // timing does not affect the picture.
    splash.paintFrame(painter, QRectF(frame.rect()), 0.3, 1.0, 0.45);
    painter.end();
    std::cout << "[ render ] " << save(frame, QStringLiteral("kit-splash.png")).toStdString() << std::endl;
}
