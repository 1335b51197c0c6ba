#pragma once

#include "ui/shell_glyphs.h"

#include <QVariantAnimation>
#include <QWidget>

#include <functional>

namespace solvane::shell {

// One entry of the shell's sidebar: glyph and label; the selected entry is
// highlighted (animated), and the first can carry a status dot.
class ShellNavItem : public QWidget {
    Q_OBJECT
    // What it shows, for tools that read the shown texts.
    Q_PROPERTY(QString text READ label)
public:
    static constexpr int kHighlightMs = 200;

    ShellNavItem(ui::ShellGlyph glyph, std::function<void()> onTap, QWidget *parent = nullptr);

    void setLabel(const QString &label);
    const QString &label() const { return m_label; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    void setDotColor(const QColor &color); // invalid: no dot
    bool hasDot() const { return m_dot.isValid(); }
    void activate();
    QSize sizeHint() const override { return {196, 44}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    ui::ShellGlyph m_glyph;
    std::function<void()> m_onTap;
    QString m_label;
    bool m_selected = false;
    QColor m_dot;
    QVariantAnimation m_highlight;
};

} // namespace solvane::shell
