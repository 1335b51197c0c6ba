#pragma once

// The fixture of the store screenshots: each gallery test shows pages in the
// window and saves what a real X server shows. The gallery runs only in the
// child that StoreScreenshots starts under a private Xvfb.
#include "store_test_env.h"
#include "support/xvfb_display.h"

#include "settings/settings_service.h"
#include "ui/app_theme.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QScreen>
#include <QThread>

namespace solvane::test {

inline const char *const kGalleryVariable = "SOLVANE_STORE_GALLERY";

inline QString screenshotDir() { return QStringLiteral(SOLVANE_BINARY_DIR "/screenshots"); }

class StoreGallery : public StoreEnvironment {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty(kGalleryVariable))
            GTEST_SKIP() << "runs under Xvfb only, started by StoreScreenshots";
        StoreEnvironment::SetUp();
    }

    void TearDown() override
    {
        if (qEnvironmentVariableIsEmpty(kGalleryVariable))
            return;
        StoreEnvironment::TearDown();
        qApp->setStyleSheet(QString());
        qApp->setPalette(QPalette());
    }

    // Shows the window with what it holds and saves what the screen shows.
    void shoot(const QString &name)
    {
        const QPixmap shot = grabShownWindow(window.get());
        ASSERT_TRUE(shot.save(screenshotDir() + "/" + name + ".png")) << name.toStdString();
    }

    // Stores and applies the theme as the app does; answers its name for file names.
    static QString useTheme(settings::AppThemeMode mode)
    {
        runTask(settings::SettingsService::instance().setThemeMode(mode));
        const bool light = mode == settings::AppThemeMode::light;
        ui::applyAppTheme(*qApp, ui::buildAppTheme(ui::ColorScheme::builtIn(light),
                                                         ui::AppColors::builtIn(light), light));
        return light ? QStringLiteral("light") : QStringLiteral("dark");
    }

    void clearWindow()
    {
        for (QWidget *child : window->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            delete child;
    }

    template<typename Page>
    Page *show(Page *page)
    {
        clearWindow();
        return host(page);
    }
};

} // namespace solvane::test
