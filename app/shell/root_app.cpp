#include "shell/root_app.h"

#include "account/auth_gate.h"
#include "l10n/app_locale.h"
#include "l10n/qt_translations.h"
#include "l10n/supported_locales.h"
#include "platform/appearance.h"
#include "service/airport_service.h"
#include "shell/locale_setting.h"
#include "shell/settings_service.h"

#include <QApplication>
#include <QPalette>
#include <QVBoxLayout>

namespace solvane::shell {
namespace {

const char *kBuiltInAppName = "Solvane";

QPalette paletteFor(const ColorScheme &scheme)
{
    QPalette palette;
    const QColor muted = scheme.light ? QColor(0x6B7280) : QColor(0x9CA3AF);
    palette.setColor(QPalette::Window, scheme.surface);
    palette.setColor(QPalette::WindowText, scheme.onSurface);
    palette.setColor(QPalette::Base, scheme.surface);
    palette.setColor(QPalette::AlternateBase, scheme.primaryContainer);
    palette.setColor(QPalette::Text, scheme.onSurface);
    palette.setColor(QPalette::PlaceholderText, muted);
    palette.setColor(QPalette::Button, scheme.primaryContainer);
    palette.setColor(QPalette::ButtonText, scheme.onSurface);
    palette.setColor(QPalette::Highlight, scheme.primary);
    palette.setColor(QPalette::HighlightedText, scheme.onPrimary);
    palette.setColor(QPalette::Link, scheme.primary);
    palette.setColor(QPalette::ToolTipBase, scheme.surface);
    palette.setColor(QPalette::ToolTipText, scheme.onSurface);
    palette.setColor(QPalette::Disabled, QPalette::Text, muted);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, muted);
    return palette;
}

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
    applyBrandingToTheme();
    rebuild();
}

QString RootApp::appName() const
{
    const auto &config = service::airportService().config();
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
    // The brand theme takes the provider's branding once it has one.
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
    m_scheme = m_light ? builtInLightScheme() : builtInDarkScheme();
    QApplication::setPalette(paletteFor(m_scheme));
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
