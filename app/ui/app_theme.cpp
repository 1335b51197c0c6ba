/*
 * Turns a colour scheme into a complete AppTheme and puts it on the running application.
 * buildAppTheme() derives colours, text styles, palette and style sheet without touching any
 * widget; applyAppTheme() then installs them in a fixed order and ends with CurrentTheme, whose
 * changed() signal tells the rest of the interface. Window palettes go through an application-wide
 * event filter, which remembers the latest one for windows that are polished later.
 */
#include "ui/app_theme.h"

#include "ui/interface_fonts.h"

#include <QApplication>
#include <QEvent>
#include <QToolTip>
#include <QWidget>

namespace solvane::ui {
namespace {

// The overlay values are blend weights for overlaid(), the opacity values become alpha; both run
// from 0 to 1.
constexpr double kHoverOverlay = 0.08;
constexpr double kPressedOverlay = 0.10;
constexpr double kDisabledOpacity = 0.38;
constexpr double kScrollHandleOpacity = 0.28;
constexpr double kActiveScrollHandleOpacity = 0.45;

// Alpha is written as a whole number up to 255, as QColor holds it: black at alpha 20 becomes
// rgba(0, 0, 0, 20).
QString css(const QColor &color)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

// color with an overlay of ink at opacity on top.
QColor overlaid(const QColor &color, const QColor &ink, double opacity)
{
    // The ink takes over the colour's own alpha, so the blend changes the tone and leaves the
    // transparency as it was. A channel of 100 under an ink of 255 at 0.08 becomes 112.
    return lerpColor(color, QColor(ink.red(), ink.green(), ink.blue(), color.alpha()), opacity);
}

TextStyle style(int size, int weight, const QColor &color)
{
    TextStyle s;
    s.pixelSize = size;
    s.weight = weight;
    s.color = color;
    return s;
}

// Reads the scaffold, input and divider colours besides the scheme, so these must be filled in
// before the call.
QPalette buildPalette(const AppTheme &t)
{
    const ColorScheme &s = t.scheme;
    QPalette p;
    p.setColor(QPalette::Window, t.scaffoldBackground);
    p.setColor(QPalette::WindowText, s.onSurface);
    p.setColor(QPalette::Base, t.inputFill);
    p.setColor(QPalette::AlternateBase, s.surfaceContainerHighest);
    p.setColor(QPalette::Text, s.onSurface);
    p.setColor(QPalette::PlaceholderText, s.onSurfaceVariant);
    p.setColor(QPalette::Button, s.surface);
    p.setColor(QPalette::ButtonText, s.onSurface);
    p.setColor(QPalette::BrightText, s.onError);
    p.setColor(QPalette::Highlight, s.primary);
    p.setColor(QPalette::HighlightedText, s.onPrimary);
    p.setColor(QPalette::Link, s.primary);
    p.setColor(QPalette::LinkVisited, s.primary);
    p.setColor(QPalette::ToolTipBase, s.inverseSurface);
    p.setColor(QPalette::ToolTipText, s.onInverseSurface);
    p.setColor(QPalette::Light, s.surfaceContainerHigh);
    p.setColor(QPalette::Midlight, s.surfaceContainerHighest);
    p.setColor(QPalette::Mid, t.dividerColor);
    p.setColor(QPalette::Dark, s.outline);
    p.setColor(QPalette::Shadow, s.shadow);
    // setColor() without a group sets the active, inactive and disabled colours alike. The
    // disabled ones therefore have to come after the calls above, which would otherwise overwrite
    // them.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        QColor disabled = s.onSurface;
        disabled.setAlphaF(float(kDisabledOpacity));
        p.setColor(QPalette::Disabled, role, disabled);
    }
    return p;
}

QString buildStyleSheet(const AppTheme &t)
{
    const ColorScheme &s = t.scheme;
    QString sheet;
    sheet += QStringLiteral("QDialog { background: %1; }\n").arg(css(s.surfaceContainerHigh));
    sheet += QStringLiteral(
                 "QLineEdit, QTextEdit, QPlainTextEdit, QSpinBox, QComboBox { background: %1; color: %2;"
                 " border: 1px solid %3; border-radius: 14px; padding: 10px 12px; }\n"
                 "QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus, QSpinBox:focus, QComboBox:focus"
                 " { border-color: %4; }\n")
                 .arg(css(t.inputFill), css(s.onSurface), css(s.outline), css(s.primary));
    // Among rules of equal weight the later one wins, so the focus and pressed rule stands after
    // the hover rule: a button that is both hovered and pressed shows the pressed tone.
    sheet += QStringLiteral(
                 "QPushButton { background: %1; color: %2; border: none; border-radius: 12px;"
                 " padding: 14px 20px; font-size: 14px; font-weight: 700; }\n"
                 "QPushButton:hover { background: %3; }\n"
                 "QPushButton:focus, QPushButton:pressed { background: %4; }\n")
                 .arg(css(s.primary), css(s.onPrimary), css(overlaid(s.primary, s.onPrimary, kHoverOverlay)),
                      css(overlaid(s.primary, s.onPrimary, kPressedOverlay)));
    // An attribute selector weighs as much as a state such as :hover. Coming later, these rules
    // win, and both variants stay transparent when hovered, focused or pressed. The variant
    // property is matched when a widget is polished, so changing it afterwards needs a new polish
    // to show.
    sheet += QStringLiteral(
                 "QPushButton[variant=\"outlined\"] { background: transparent; color: %1;"
                 " border: 1px solid %2; font-weight: 500; }\n"
                 "QPushButton[variant=\"text\"] { background: transparent; color: %1; border: none;"
                 " font-weight: 500; }\n")
                 .arg(css(s.onSurfaceVariant), css(s.outline));
    sheet += QStringLiteral("QToolButton { color: %1; background: transparent; border: none;"
                            " min-width: 48px; min-height: 48px; }\n")
                 .arg(css(s.onSurfaceVariant));
    sheet += QStringLiteral("QToolTip { background: %1; color: %2; border: none; padding: 6px 8px; }\n")
                 .arg(css(s.inverseSurface), css(s.onInverseSurface));
    // Thin scroll bars in the theme's ink: a style's own bars ignore the
    // dark scaffold, and a page's transparent background would leave only
    // their outline.
    QColor handle = s.onSurface;
    handle.setAlphaF(float(kScrollHandleOpacity));
    QColor activeHandle = s.onSurface;
    activeHandle.setAlphaF(float(kActiveScrollHandleOpacity));
    // Bars are 10 pixels thick and the handle has margins of 2 on either side, which leaves 6; the
    // radius of 3 is half of that and gives fully round ends.
    sheet += QStringLiteral(
                 "QScrollBar:vertical { background: transparent; width: 10px; margin: 2px 0 2px 0; border: none; }\n"
                 "QScrollBar:horizontal { background: transparent; height: 10px; margin: 0 2px 0 2px; border: none; }\n"
                 "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 32px; margin: 0 2px; }\n"
                 "QScrollBar::handle:horizontal { background: %1; border-radius: 3px; min-width: 32px; margin: 2px 0; }\n"
                 "QScrollBar::handle:hover, QScrollBar::handle:pressed { background: %2; }\n"
                 "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }\n"
                 "QScrollBar::add-page, QScrollBar::sub-page { background: none; }\n")
                 .arg(css(handle), css(activeHandle));
    return sheet;
}

// The desktop's light or dark is read from the application palette (see
// platform::Appearance), so the theme's palette goes on every window instead:
// on those open now and on each new one when it is first polished. A window
// that becomes a child (a view built before it is put in its place) gives its
// palette up again, or it would keep that theme after the next change.
class WindowPaletteFilter : public QObject {
public:
    static WindowPaletteFilter &install(QApplication &app)
    {
        // The lambda runs on the first call only, so there is one filter, owned by the
        // application; later calls return it and ignore their argument.
        static WindowPaletteFilter *filter = [&app] {
            auto *f = new WindowPaletteFilter(&app);
            app.installEventFilter(f);
            return f;
        }();
        return *filter;
    }

    void setPalette(const QPalette &palette)
    {
        // Stored before the loop, because give() reads it, and kept for windows that are polished
        // later.
        m_palette = palette;
        QToolTip::setPalette(palette);
        // The list includes hidden windows, so one that is shown again later has the new palette
        // as well.
        for (QWidget *window : QApplication::topLevelWidgets())
            give(window);
    }

protected:
    // Installed on the application, this sees the events of its objects of all kinds, hence the
    // type test before the cast. It returns false on each path, so the widget still receives the
    // event.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        // Until the first setPalette() there is nothing to give, and windows keep the palette they
        // have.
        if (event->type() == QEvent::Polish && widget->isWindow() && m_palette)
            give(widget);
        else if (event->type() == QEvent::ParentChange && !widget->isWindow() && widget->property(kGiven).toBool()) {
            // An invalid QVariant removes the property. Child widgets without the mark are not
            // touched, so a palette set on them elsewhere survives a change of parent.
            widget->setProperty(kGiven, QVariant());
            widget->setPalette(QPalette()); // inherit from the new parent
        }
        return false;
    }

private:
    using QObject::QObject;

    static constexpr const char *kGiven = "_solvane_themePalette";

    // m_palette must hold a value here: setPalette() has just stored one, and eventFilter() checks
    // for it. The mark is what later lets eventFilter() recognise a palette that came from here.
    void give(QWidget *window)
    {
        window->setProperty(kGiven, true);
        window->setPalette(*m_palette);
    }

    std::optional<QPalette> m_palette;
};

} // namespace

// Qt tries the families in order, so the order is the preference: the system fonts named first,
// then those from interfaceFontFamilies(), then common fallbacks and at last the generic
// sans-serif.
QStringList appFontFamilies()
{
    registerInterfaceFonts();
    QStringList families{QStringLiteral(".AppleSystemUIFont"), QStringLiteral("PingFang SC"),
                         QStringLiteral("SF Pro Text"),        QStringLiteral("Microsoft YaHei UI"),
                         QStringLiteral("Microsoft YaHei")};
    families << interfaceFontFamilies();
    families << QStringList{QStringLiteral("Noto Sans SC"),       QStringLiteral("Noto Sans CJK SC"),
                            QStringLiteral("Source Han Sans SC"), QStringLiteral("WenQuanYi Micro Hei"),
                            QStringLiteral("Segoe UI"),           QStringLiteral("Roboto"),
                            QStringLiteral("sans-serif")};
    return families;
}

// The weight is cast straight to QFont::Weight, where 400 is normal and 700 is bold. The pixel
// size must be above zero, as QFont ignores other values.
QFont appFont(int pixelSize, int weight)
{
    QFont font;
    font.setFamilies(appFontFamilies());
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    return font;
}

AppTheme buildAppTheme(const ColorScheme &scheme, const AppColors &colors, bool isLight)
{
    AppTheme t;
    t.scheme = scheme;
    t.colors = colors;
    t.isLight = isLight;
    t.scaffoldBackground = isLight ? QColor(0xF8, 0xF8, 0xFC) : QColor(Qt::black);
    t.dividerColor = isLight ? QColor(0xE5, 0xE7, 0xEB) : QColor(0x1E, 0x20, 0x27);
    t.inputFill = isLight ? QColor(0xF3, 0xF4, 0xF6) : QColor(0x0F, 0x10, 0x14);
    t.text.headlineLarge = style(28, 600, scheme.onSurface);
    t.text.headlineMedium = style(22, 600, scheme.onSurface);
    t.text.titleMedium = style(16, 600, scheme.onSurface);
    t.text.body = style(14, 400, scheme.onSurfaceVariant);
    t.text.appBarTitle = style(18, 600, scheme.onSurface);
    t.text.dialogTitle = style(20, 700, scheme.onSurface);
    t.text.dialogContent = style(14, 400, scheme.onSurfaceVariant);
    t.font = appFont(14);
    // The palette and the style sheet are derived from fields set above, so a colour assigned
    // after these two calls would not show up in them.
    t.palette = buildPalette(t);
    t.styleSheet = buildStyleSheet(t);
    return t;
}

void applyAppTheme(QApplication &app, const AppTheme &theme)
{
    // By default an application style sheet stops a window's palette from
    // reaching its children: every label would draw in the desktop's text
    // colour (black, unreadable on the dark scaffold) instead of the theme's.
    QCoreApplication::setAttribute(Qt::AA_UseStyleSheetPropagationInWidgetStyles);
    // A new style sheet re-polishes every widget (skipped when nothing changed)
    // and puts back the palettes the windows had before: it goes first.
    if (app.styleSheet() != theme.styleSheet)
        app.setStyleSheet(theme.styleSheet);
    WindowPaletteFilter::install(app).setPalette(theme.palette);
    QApplication::setFont(theme.font);
    // Directly connected listeners of changed() run inside this call, so it comes last: they
    // already find the new style sheet, palettes and font in place.
    CurrentTheme::instance().set(theme);
}

CurrentTheme &CurrentTheme::instance()
{
    static CurrentTheme *current = new CurrentTheme; // lives for the whole run
    return *current;
}

void CurrentTheme::set(AppTheme theme)
{
    m_theme = std::move(theme);
    // Emitted after the assignment, so that a slot reading the theme gets the new one. There is no
    // comparison with the old theme: setting an equal one notifies the listeners again.
    Q_EMIT changed();
}

void CurrentTheme::reset()
{
    // Leaves no theme at all rather than a default one, and listeners are told just as after
    // set().
    m_theme.reset();
    Q_EMIT changed();
}

} // namespace solvane::ui
