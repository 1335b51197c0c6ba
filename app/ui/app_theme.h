#pragma once

#include "ui/app_colors.h"
#include "ui/color_scheme.h"
#include "ui/text_style.h"

#include <QFont>
#include <QObject>
#include <QPalette>
#include <QString>
#include <QStringList>

#include <optional>

class QApplication;

namespace solvane::ui {

// The text styles of the theme (sizes in logical pixels).
struct AppTextStyles {
    TextStyle headlineLarge;  // 28, weight 600
    TextStyle headlineMedium; // 22, weight 600
    TextStyle titleMedium;    // 16, weight 600
    TextStyle body;           // 14
    TextStyle appBarTitle;    // 18, weight 600
    TextStyle dialogTitle;    // 20, weight 700
    TextStyle dialogContent;  // 14
};

// One resolved theme: the scheme, the brand colours, and what Qt needs to draw
// standard widgets in it (palette, font, style sheet).
struct AppTheme {
    ColorScheme scheme;
    AppColors colors;
    bool isLight = false;
    AppTextStyles text;
    QColor scaffoldBackground;
    QColor dividerColor;
    QColor inputFill;
    QPalette palette;
    QFont font;
    QString styleSheet;
};

// The interface font: the system UI font first, then the CJK-capable families.
QStringList appFontFamilies();
// The interface font at a pixel size and CSS weight.
QFont appFont(int pixelSize, int weight = 400);

AppTheme buildAppTheme(const ColorScheme &scheme, const AppColors &colors, bool isLight);

// Puts the theme on the application (palette, font, style sheet) and makes it
// the current theme that the kit's widgets paint with.
void applyAppTheme(QApplication &app, const AppTheme &theme);

// The theme last applied; the kit's widgets repaint when it changes.
class CurrentTheme : public QObject {
    Q_OBJECT
public:
    static CurrentTheme &instance();

    const std::optional<AppTheme> &theme() const { return m_theme; }
    void set(AppTheme theme);
    // Forgets the applied theme (tests).
    void reset();

Q_SIGNALS:
    void changed();

private:
    CurrentTheme() = default;
    std::optional<AppTheme> m_theme;
};

} // namespace solvane::ui
