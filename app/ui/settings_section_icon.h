#pragma once

#include "ui/cached_layer.h"

#include <QColor>
#include <QIcon>
#include <QWidget>

namespace solvane::ui {

// A square tile with an icon tinted in one colour, heading a settings section.
class SettingsSectionIcon : public QWidget {
    Q_OBJECT
public:
    struct Look {
        QColor iconColor;
        QColor fillColor;
        QColor borderColor;
        int size = 40;
        int iconSize = 20;
    };

    SettingsSectionIcon(const QIcon &icon, Look look, QWidget *parent = nullptr);

    QSize sizeHint() const override { return {m_look.size, m_look.size}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QIcon m_icon;
    Look m_look;
    CachedLayer m_layer;
};

} // namespace solvane::ui
