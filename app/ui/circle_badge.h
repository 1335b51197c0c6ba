#pragma once

#include "ui/app_icons.h"
#include "ui/cached_layer.h"

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>

namespace solvane::ui {

// A 64 x 64 circle with an outline holding either a glyph or a spinning
// progress arc (the spinner turns only while the badge is visible).
class CircleBadge : public QWidget {
    Q_OBJECT
public:
    struct Look {
        QColor fill;
        QColor outline;
        QColor content;
    };
    static constexpr int kSide = 64;

    // A badge with a glyph of iconSize.
    CircleBadge(AppIcon icon, int iconSize, QWidget *parent = nullptr);
    // A badge with a spinner of the given stroke, inset from the circle.
    CircleBadge(qreal spinnerStroke, int spinnerInset, QWidget *parent = nullptr);

    void setLook(const Look &look);
    bool isSpinning() const { return m_spin.state() == QAbstractAnimation::Running; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    std::optional<AppIcon> m_icon;
    int m_iconSize = 0;
    qreal m_stroke = 0;
    int m_inset = 0;
    Look m_look;
    QVariantAnimation m_spin;
    CachedLayer m_layer;
};

} // namespace solvane::ui
