/*
 * Measures how readable the texts of a window are from a picture of it. measureShownTexts walks
 * the descendant widgets, finds the visible region of each text and passes it to measureText,
 * which turns it into picture pixels and picks a ground by counting and an ink by contrastRatio.
 * overlappingLabels needs no picture and compares widget geometry alone. The window must be shown
 * and laid out first, and shot must show that same state.
 */
#include "support/text_contrast.h"

#include <QAbstractItemView>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QRegion>
#include <QWidget>
#include <QtMath>

#include <cmath>
#include <optional>

namespace solvane::test {
namespace {

// Undoes the sRGB curve for a channel of 0 to 255, giving 0 to 1: 10 is 0.0392 and takes the
// straight part, giving about 0.003, while 128 is 0.502 and takes the power, giving about 0.216.
double contrastLinearChannel(int value)
{
    const double c = value / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// What of widget is on the screen, less the children drawn over it, in
// window coordinates.
QRegion shownTextRegion(const QWidget *widget, const QWidget *window, const QRect &inWidget)
{
    QRegion region = widget->visibleRegion() & inWidget;
    // Child geometry is in this widget's coordinates, like the region, so it can be subtracted
    // directly. A child that is a window of its own is passed over, as its geometry is in screen
    // coordinates.
    for (const QObject *object : widget->children()) {
        const auto *child = qobject_cast<const QWidget *>(object);
        if (child && child->isVisible() && !child->isWindow())
            region -= child->geometry();
    }
    return region.translated(widget->mapTo(window, QPoint(0, 0)));
}

// Colours of one bucket: 32 levels per channel are close enough to tell a
// ground from its text and loose enough to take a gradient's steps as one.
int colourBucketOf(QRgb pixel) { return (qRed(pixel) >> 3) << 10 | (qGreen(pixel) >> 3) << 5 | (qBlue(pixel) >> 3); }

std::optional<TextSample> measureText(const QString &text, const QString &where, const QRegion &inWindow, qreal ratio,
                                  const QImage &shot)
{
    struct Bucket {
        qint64 count = 0;
        qint64 red = 0;
        qint64 green = 0;
        qint64 blue = 0;
    };
    QHash<int, Bucket> buckets;
    QList<QRgb> pixels;
    QRect bounds;
    for (const QRect &rect : inWindow) {
        // Edges are rounded outwards so that partly covered pixels count: at ratio 1.5, columns 3
        // to 10 become floor(4.5) = 4 to ceil(16.5) - 1 = 16. The cut with shot.rect() keeps
        // pixel() in range.
        const QRect device = QRect(QPoint(qFloor(rect.left() * ratio), qFloor(rect.top() * ratio)),
                                   QPoint(qCeil((rect.right() + 1) * ratio) - 1, qCeil((rect.bottom() + 1) * ratio) - 1))
                                 & shot.rect();
        bounds |= device;
        for (int y = device.top(); y <= device.bottom(); ++y) {
            for (int x = device.left(); x <= device.right(); ++x) {
                const QRgb pixel = shot.pixel(x, y);
                Bucket &bucket = buckets[colourBucketOf(pixel)];
                ++bucket.count;
                bucket.red += qRed(pixel);
                bucket.green += qGreen(pixel);
                bucket.blue += qBlue(pixel);
                pixels.append(pixel);
            }
        }
    }
    if (pixels.isEmpty())
        return std::nullopt;
    const Bucket *commonest = nullptr;
    for (const Bucket &bucket : std::as_const(buckets)) {
        if (!commonest || bucket.count > commonest->count)
            commonest = &bucket;
    }
    TextSample sample;
    sample.text = text;
    sample.where = where;
    sample.area = bounds;
    sample.ground = QColor(int(commonest->red / commonest->count), int(commonest->green / commonest->count),
                           int(commonest->blue / commonest->count));
    // ratio starts at 1, so an area of one flat colour keeps the ground as its ink.
    sample.ink = sample.ground;
    for (const QRgb pixel : std::as_const(pixels)) {
        const double candidate = contrastRatio(QColor(pixel), sample.ground);
        if (candidate > sample.ratio) {
            sample.ratio = candidate;
            sample.ink = QColor(pixel);
        }
    }
    return sample;
}

// Leaves out widgets that belong to a dialog or popup inside window's object tree, which
// findChildren also returns.
bool shownInWindow(const QWidget *widget, const QWidget *window)
{
    return widget->isVisible() && !widget->isWindow() && widget->window() == window;
}

} // namespace

double relativeLuminance(const QColor &color)
{
    const QColor rgb = color.toRgb();
    return 0.2126 * contrastLinearChannel(rgb.red()) + 0.7152 * contrastLinearChannel(rgb.green()) + 0.0722 * contrastLinearChannel(rgb.blue());
}

double contrastRatio(const QColor &a, const QColor &b)
{
    const double first = relativeLuminance(a);
    const double second = relativeLuminance(b);
    // Dividing the lighter by the darker makes the order of a and b irrelevant. White on black
    // gives 1.05 / 0.05 = 21, two equal colours 1.
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

QString widgetPath(const QWidget *widget)
{
    QStringList parts;
    // Stops at the window or after five steps, whichever comes first, giving for example
    // "QLabel#title < QFrame < QWidget".
    for (const QWidget *step = widget; step && parts.size() < 5; step = step->parentWidget()) {
        QString part = QString::fromLatin1(step->metaObject()->className());
        if (!step->objectName().isEmpty())
            part += QLatin1Char('#') + step->objectName();
        parts << part;
        if (step->isWindow())
            break;
    }
    return parts.join(QStringLiteral(" < "));
}

QList<TextSample> measureShownTexts(QWidget *window, const QImage &shot)
{
    const qreal ratio = shot.devicePixelRatio() > 0 ? shot.devicePixelRatio() : 1.0;
    QList<TextSample> samples;
    const auto add = [&](const QString &text, const QWidget *widget, const QRegion &region) {
        if (text.trimmed().isEmpty())
            return;
        if (std::optional<TextSample> sample = measureText(text, widgetPath(widget), region, ratio, shot))
            samples.append(*sample);
    };
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        // A control that cannot be used may be drawn faint on purpose.
        if (!shownInWindow(widget, window) || !widget->isEnabled())
            continue;
        // QLabel and QLineEdit have a "text" property too, so they must be tested before the
        // general branch, which would miss the hint and the contents margins.
        if (auto *label = qobject_cast<QLabel *>(widget)) {
            add(label->text(), label, shownTextRegion(label, window, label->contentsRect()));
        } else if (auto *field = qobject_cast<QLineEdit *>(widget)) {
            add(field->text().isEmpty() ? field->placeholderText() : field->text(), field,
                shownTextRegion(field, window, field->contentsRect()));
        } else if (auto *view = qobject_cast<QAbstractItemView *>(widget); view && view->model()) {
            QWidget *viewport = view->viewport();
            for (int row = 0; row < view->model()->rowCount(); ++row) {
                const QModelIndex index = view->model()->index(row, 0);
                // visualRect is in viewport coordinates, so the region is taken from the viewport;
                // rows scrolled out of sight give an empty rectangle.
                const QRect rect = view->visualRect(index) & viewport->rect();
                if (!rect.isEmpty())
                    add(index.data(Qt::DisplayRole).toString(), view, shownTextRegion(viewport, window, rect));
            }
        } else if (const QVariant text = widget->property("text"); text.canConvert<QString>()) {
            // Buttons, and the views that paint a text of their own and name it.
            add(text.toString(), widget, shownTextRegion(widget, window, widget->rect()));
        }
    }
    return samples;
}

QStringList overlappingLabels(QWidget *window)
{
    QStringList found;
    for (QLabel *label : window->findChildren<QLabel *>()) {
        if (!shownInWindow(label, window) || label->text().trimmed().isEmpty())
            continue;
        // parent cannot be null, because shownInWindow rejects windows, and a widget without a
        // parent is one.
        const QWidget *parent = label->parentWidget();
        const QRect place = label->geometry();
        if (!parent->rect().contains(place))
            found << QStringLiteral("\"%1\" sticks out of %2").arg(label->text(), widgetPath(parent));
        for (const QObject *object : parent->children()) {
            const auto *sibling = qobject_cast<const QWidget *>(object);
            // Siblings share the parent's coordinates. Edges that only touch do not count: x 0 to
            // 49 and x 50 to 99 share no pixel. Two overlapping labels are reported twice, once
            // from each side.
            if (sibling && sibling != label && shownInWindow(sibling, window) && sibling->geometry().intersects(place))
                found << QStringLiteral("\"%1\" lies under or over %2").arg(label->text(), widgetPath(sibling));
        }
    }
    return found;
}

} // namespace solvane::test
