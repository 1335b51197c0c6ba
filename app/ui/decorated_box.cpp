/*
 * Wraps a child in a painted rounded box and builds plain labels in the app font. The box stores a
 * function instead of colours and calls it at each paint, so the palette is read then and not at
 * construction. That function must not be empty, because painting calls it unchecked.
 */
#include "ui/decorated_box.h"

#include "ui/app_theme.h"
#include "ui/theme_access.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace solvane::ui {
namespace {

BoxDecoration outlined(qreal radius, const QColor &fill)
{
    BoxDecoration box;
    box.color = fill;
    box.borderColor = appPalette().paletteBorderColor();
    box.borderRadius = radius;
    return box;
}

} // namespace

DecoratedBox::DecoratedBox(QWidget *child, QMargins padding, Look look, QWidget *parent)
    : QWidget(parent)
    , m_look(std::move(look))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding);
    layout->setSpacing(0);
    if (child)
        layout->addWidget(child);
    followTheme(this);
}

DecoratedBox::Look DecoratedBox::tinted(qreal radius)
{
    // Only the radius is captured; both colours are looked up when the lambda runs.
    return [radius] { return outlined(radius, appPalette().glassTintColor()); };
}

DecoratedBox::Look DecoratedBox::subtle(qreal radius)
{
    return [radius] { return outlined(radius, appPalette().subtleFillColor()); };
}

void DecoratedBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintBoxDecoration(painter, QRectF(rect()), m_look());
}

QLabel *makePlainLabel(const QString &text, int pixelSize, int weight)
{
    auto *label = new QLabel(text);
    // By default QLabel detects rich text and would render markup found in the string.
    label->setTextFormat(Qt::PlainText);
    label->setFont(appFont(pixelSize, weight));
    return label;
}

void setLabelColor(QLabel *label, const QColor &color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

} // namespace solvane::ui
