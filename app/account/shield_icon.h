#pragma once

#include <QColor>
#include <QWidget>

class QPainter;

namespace solvane::account {

// The shield of the security check's title and of the registration's note.
void paintShieldGlyph(QPainter &painter, const QRectF &box, const QColor &color);

class ShieldIcon : public QWidget {
    Q_OBJECT
public:
    ShieldIcon(int side, QColor color, QWidget *parent = nullptr);
    void setColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
};

} // namespace solvane::account
