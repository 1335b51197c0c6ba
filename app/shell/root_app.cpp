#include "shell/root_app.h"

#include "account/auth_gate.h"
#include "l10n/app_locale.h"
#include "l10n/qt_translations.h"
#include "l10n/supported_locales.h"
#include "panel/airport_service.h"
#include "platform/appearance.h"
#include "shell/locale_setting.h"
#include "shell/settings_service.h"
#include "shell/ui/app_theme.h"
#include "shell/ui/theme_provider.h"

#include <QApplication>
#include <QPalette>
#include <QVBoxLayout>

namespace solvane::shell {
namespace {

const char *kBuiltInAppName = "Solvane";

} // namespace

RootApp::RootApp(QWidget *parent)
    : QWidget(parent)
    , m_home(new account::AuthGate(this))
{
    setObjectName(QStringLiteral("rootApp"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_home);
    connect(&SettingsService::instance(), &SettingsService::changed, this, &RootApp::rebuild);
    connect(&platform::Appearance::instance(), &platform::Appearance::changed, this, &RootApp::rebuild);
    connect(&shell::ThemeProvider::instance(), &shell::ThemeProvider::changed, this, &RootApp::rebuild);
    applyBrandingToTheme();
    rebuild();
}

QString RootApp::appName() const
{
    const auto &config = panel::airportService().config();
    if (config && config->branding && !config->branding->appName.isEmpty())
        return config->branding->appName;
    return QString::fromLatin1(kBuiltInAppName);
}

QLocale RootApp::effectiveLocale() const { return l10n::appLocale(); }

void RootApp::rebuild()
{
    applyBrandingToTheme();
    applyTheme();
    applyLocale();
    m_home->retranslate();
    Q_EMIT rebuilt();
}

void RootApp::applyBrandingToTheme()
{
    const auto &config = panel::airportService().config();
    // ThemeProvider notifies only for a branding object it does not hold yet.
    shell::ThemeProvider::instance().setBranding(config ? config->branding : nullptr);
}

void RootApp::applyTheme()
{
    switch (SettingsService::instance().themeMode()) {
    case AppThemeMode::light:
        m_light = true;
        break;
    case AppThemeMode::dark:
        m_light = false;
        break;
    case AppThemeMode::system:
        m_light = platform::Appearance::instance().isLight();
        break;
    }
    const shell::ThemeProvider &brand = shell::ThemeProvider::instance();
    AppColors colors = AppColors::builtIn(m_light);
    m_scheme = ColorScheme::builtIn(m_light);
    if (brand.branding()) {
        // A missing derived value falls back to the built-in one.
        if (const auto &scheme = m_light ? brand.lightScheme() : brand.darkScheme())
            m_scheme = *scheme;
        if (const auto &brandColors = m_light ? brand.lightColors() : brand.darkColors())
            colors = *brandColors;
    }
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        applyAppTheme(*app, buildAppTheme(m_scheme, colors, m_light));
}

void RootApp::applyLocale()
{
    m_explicitLocale = localeForLanguageSetting(SettingsService::instance().language());
    // Without a chosen language the system's preferred languages decide.
    l10n::setAppLocale(m_explicitLocale.value_or(l10n::systemAppLocale()));
    // Qt's own dialog texts and the layout direction (right to left for Arabic).
    l10n::applyQtLocale(l10n::appLocale());
}

} // namespace solvane::shell
