#include "shell/root_app.h"

#include "l10n/app_locale.h"
#include "l10n/qt_translations.h"
#include "l10n/supported_locales.h"
#include "panel/airport_service.h"
#include "platform/appearance.h"
#include "settings/locale_setting.h"
#include "settings/settings_service.h"
#include "shell/auth_gate.h"
#include "ui/app_theme.h"
#include "ui/theme_provider.h"

#include <QApplication>
#include <QPalette>
#include <QVBoxLayout>

namespace solvane::shell {
namespace {


} // namespace

RootApp::RootApp(QWidget *parent)
    : QWidget(parent)
    , m_home(new shell::AuthGate(this))
{
    setObjectName(QStringLiteral("rootApp"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_home);
    connect(&settings::SettingsService::instance(), &settings::SettingsService::changed, this, &RootApp::rebuild);
    connect(&platform::Appearance::instance(), &platform::Appearance::changed, this, &RootApp::rebuild);
    connect(&ui::ThemeProvider::instance(), &ui::ThemeProvider::changed, this, &RootApp::rebuild);
    // A new configuration may bring another brand: the theme takes its colours
    // at once (ThemeProvider tells when they differ), not at the next setting.
    connect(&panel::airportService(), &panel::AirportService::configChanged, this, &RootApp::applyBrandingToTheme);
    applyBrandingToTheme();
    rebuild();
}

QString RootApp::appName() const { return panel::currentAppName(); }

QLocale RootApp::effectiveLocale() const { return l10n::appLocale(); }

void RootApp::rebuild()
{
    applyBrandingToTheme();
    // The language first: views that redraw for the theme then take the new texts too.
    applyLocale();
    applyTheme();
    m_home->retranslate();
    Q_EMIT rebuilt();
}

void RootApp::applyBrandingToTheme()
{
    panel::AirportService &airport = panel::airportService();
    const auto &config = airport.config();
    // Until the configuration is loaded, the brand of its cached copy: the
    // first frames then already show the provider's colours.
    // ThemeProvider notifies only for a branding object it does not hold yet.
    ui::ThemeProvider::instance().setBranding(config ? config->branding : airport.cachedBranding());
}

void RootApp::applyTheme()
{
    switch (settings::SettingsService::instance().themeMode()) {
    case settings::AppThemeMode::light:
        m_light = true;
        break;
    case settings::AppThemeMode::dark:
        m_light = false;
        break;
    case settings::AppThemeMode::system:
        m_light = platform::Appearance::instance().isLight();
        break;
    }
    const ui::ThemeProvider &brand = ui::ThemeProvider::instance();
    ui::AppColors colors = ui::AppColors::builtIn(m_light);
    m_scheme = ui::ColorScheme::builtIn(m_light);
    if (brand.branding()) {
        // A missing derived value falls back to the built-in one.
        if (const auto &scheme = m_light ? brand.lightScheme() : brand.darkScheme())
            m_scheme = *scheme;
        if (const auto &brandColors = m_light ? brand.lightColors() : brand.darkColors())
            colors = *brandColors;
    }
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        ui::applyAppTheme(*app, ui::buildAppTheme(m_scheme, colors, m_light));
}

void RootApp::applyLocale()
{
    m_explicitLocale = settings::localeForLanguageSetting(settings::SettingsService::instance().language());
    // Without a chosen language the system's preferred languages decide.
    l10n::setAppLocale(m_explicitLocale.value_or(l10n::systemAppLocale()));
    // Qt's own dialog texts and the layout direction (right to left for Arabic).
    l10n::applyQtLocale(l10n::appLocale());
}

} // namespace solvane::shell
