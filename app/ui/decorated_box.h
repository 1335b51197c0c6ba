#pragma once

#include "ui/glass_card.h"

#include <QMargins>
#include <QWidget>

#include <functional>

class QLabel;

namespace solvane::ui {

// A child on a painted box whose look is asked for at every paint, so it
// follows the theme without being told.
class DecoratedBox : public QWidget {
    Q_OBJECT
public:
    using Look = std::function<BoxDecoration()>;

    DecoratedBox(QWidget *child, QMargins padding, Look look, QWidget *parent = nullptr);

    // The theme's translucent tint with the palette's outline, at radius.
    static Look tinted(qreal radius);
    // The palette's subtle fill with its outline, at radius.
    static Look subtle(qreal radius);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Look m_look;
};

// A plain-text label in the app font.
QLabel *makePlainLabel(const QString &text, int pixelSize, int weight = 400);
void setLabelColor(QLabel *label, const QColor &color);

} // namespace solvane::ui
