#pragma once

#include "ui/color_scheme.h"

#include <QLocale>
#include <QWidget>

#include <optional>

namespace solvane::shell {
class AuthGate;
}

namespace solvane::shell {

// The root view: turns the settings and the provider's branding into the
// application's theme and language, and hosts the start-up gate as its home.
// It is rebuilt whenever the settings or the brand theme change.
class RootApp : public QWidget {
    Q_OBJECT
public:
    explicit RootApp(QWidget *parent = nullptr);

    shell::AuthGate *home() const { return m_home; }
    bool isLightAppearance() const { return m_light; }
    const ui::ColorScheme &scheme() const { return m_scheme; }
    QString appName() const;
    // The explicit locale of the stored language, or none when the system decides.
    std::optional<QLocale> explicitLocale() const { return m_explicitLocale; }
    // The locale in force: the chosen one, or the system's best supported one.
    QLocale effectiveLocale() const;

    void rebuild();

Q_SIGNALS:
    void rebuilt();

private:
    void applyBrandingToTheme();
    void applyTheme();
    void applyLocale();

    shell::AuthGate *m_home;
    bool m_light = false;
    ui::ColorScheme m_scheme;
    std::optional<QLocale> m_explicitLocale;
};

} // namespace solvane::shell
