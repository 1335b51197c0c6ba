#pragma once

#include "ui/pressable_area.h"
#include "ui/shell_glyphs.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace solvane::shell {

// A choice of the settings page: selected ones carry the brand gradient, the
// others a quiet fill. Without onTap it only shows its state.
class ChoiceChip : public QWidget {
    Q_OBJECT
    // What it shows, for tools that read the shown texts.
    Q_PROPERTY(QString text READ label CONSTANT)
public:
    enum class Shape { label, iconAbove, described };
    struct Content {
        QString label;
        std::optional<ui::ShellGlyph> glyph;
        QString description;
        Shape shape = Shape::label;
        QString semanticLabel;
    };

    ChoiceChip(Content content, std::function<void()> onTap, QWidget *parent = nullptr);

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    const QString &label() const { return m_content.label; }
    // Runs the tap action as a click would.
    void activate();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    Content m_content;
    std::function<void()> m_onTap;
    bool m_selected = false;
};

// An on/off switch.
class ToggleSwitch : public QWidget {
    Q_OBJECT
public:
    explicit ToggleSwitch(std::function<void(bool)> onToggled, QWidget *parent = nullptr);
    bool isOn() const { return m_on; }
    void setOn(bool on);
    void toggle();
    QSize sizeHint() const override { return {44, 24}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void(bool)> m_onToggled;
    bool m_on = false;
};

// A settings section: its icon tile and title above the content.
QWidget *makeSettingsCard(ui::ShellGlyph glyph, const QString &title, QWidget *content, QWidget *parent = nullptr);
// A tappable row: icon tile, title, subtitle (plain text) and a chevron.
QWidget *makeActionCard(ui::ShellGlyph glyph, const QColor &iconColor, const QString &title, const QString &subtitle,
                        std::function<void()> onTap, QWidget *parent = nullptr);
// The destructive full-width button in the error-container colours.
QWidget *makeDangerButton(const QString &text, const QString &semanticLabel, std::function<void()> onTap,
                          QWidget *parent = nullptr);
// A tap action with its accessible label, corner radius and minimum size.
ui::PressableArea::Options pressableOptions(std::function<void()> onTap, const QString &semanticLabel, qreal radius,
                                        int minSize = 0);
// A page section heading.
QLabel *makeSectionTitle(const QString &text, QWidget *parent = nullptr);

} // namespace solvane::shell
