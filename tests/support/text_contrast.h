#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

class QWidget;

namespace solvane::test {

// The relative luminance of an sRGB colour and the contrast ratio of two
// colours (1 to 21), as the web's accessibility guidelines define them.
double relativeLuminance(const QColor &color);
double contrastRatio(const QColor &a, const QColor &b);

// One text the window shows, measured in a picture of the window: the
// commonest colour of its area is taken as the ground, the pixel that stands
// out most from it as the ink.
struct TextSample {
    QString text;
    QString where; // the widget, by class and object name up to the window
    QRect area;    // in the picture
    QColor ground;
    QColor ink;
    double ratio = 1;
};

// Every shown text of window: labels, text fields (their text or hint), the
// rows of item views (their display text) and every other widget with a
// "text" property (buttons, views that paint a text of their own), each
// measured in shot, a picture of window (device pixels, from its top left
// corner). Texts with no pixel on the screen, and controls that cannot be
// used, are left out.
QList<TextSample> measureShownTexts(QWidget *window, const QImage &shot);

// Labels that a shown sibling widget partly covers or that stick out of
// their parent: a text laid over another element (a caption under a card).
QStringList overlappingLabels(QWidget *window);

// "where" for a widget: its class and object name and those of its parents.
QString widgetPath(const QWidget *widget);

} // namespace solvane::test
