#pragma once

#include "platform/appearance.h"
#include "platform/clock.h"
#include "settings/settings_service.h"
#include "support/test_env.h"
#include "ui/app_theme.h"

#include <QDir>
#include <QImage>
#include <QApplication>
#include <QWidget>

#include <memory>

namespace solvane::test {

// A fresh settings store, no applied theme and the desktop appearance
// followed again, for each test of the kit's widgets.
class UiTest : public IsolatedEnvironment {
protected:
    void SetUp() override
    {
        IsolatedEnvironment::SetUp();
        runTask(settings::SettingsService::instance().loadSettings());
        ui::CurrentTheme::instance().reset();
        platform::Appearance::instance().overrideForTesting(std::nullopt);
    }

    void TearDown() override
    {
        platform::Clock::setInstance(nullptr);
        ui::CurrentTheme::instance().reset();
        platform::Appearance::instance().overrideForTesting(std::nullopt);
        IsolatedEnvironment::TearDown();
    }

    void useTheme(settings::AppThemeMode mode) { runTask(settings::SettingsService::instance().setThemeMode(mode)); }

    platform::ManualClock &useManualClock()
    {
        m_clock = std::make_unique<platform::ManualClock>();
        platform::Clock::setInstance(m_clock.get());
        return *m_clock;
    }

    // A top-level window of the given size, shown (offscreen).
    std::unique_ptr<QWidget> makeWindow(QSize size = {800, 600})
    {
        auto window = std::make_unique<QWidget>();
        window->resize(size);
        window->show();
        return window;
    }

private:
    std::unique_ptr<platform::ManualClock> m_clock;
};

inline QImage grabImage(QWidget &widget) { return widget.grab().toImage().convertToFormat(QImage::Format_ARGB32); }

// Where the offscreen renders of the kit are kept for a reviewer to look at.
inline QString renderDir()
{
    const QString dir = QStringLiteral(SOLVANE_BINARY_DIR) + QStringLiteral("/ui-renders");
    QDir().mkpath(dir);
    return dir;
}

} // namespace solvane::test
