/*
 * Draws a filled rounded box into a transparent image with room around it, then blurs that image
 * in place with repeated horizontal and vertical box passes.
 */
#include "ui/soft_shadow.h"

#include <QPainter>

#include <vector>

namespace solvane::ui {
namespace {

// One horizontal or vertical box-blur pass over premultiplied ARGB pixels.
void boxBlurPass(QImage &image, int radius, bool horizontal)
{
    const int w = image.width();
    const int h = image.height();
    const int lines = horizontal ? h : w;
    const int length = horizontal ? w : h;
    const int window = 2 * radius + 1;
    // Holds the line's original pixels, since results are written back in place while later
    // windows still need the old values.
    std::vector<QRgb> line(static_cast<size_t>(length));
    for (int l = 0; l < lines; ++l) {
        auto pixel = [&](int i) -> QRgb & {
            return horizontal ? reinterpret_cast<QRgb *>(image.scanLine(l))[i]
                              : reinterpret_cast<QRgb *>(image.scanLine(i))[l];
        };
        for (int i = 0; i < length; ++i)
            line[size_t(i)] = pixel(i);
        int sum[4] = {0, 0, 0, 0};
        auto add = [&](int i, int sign) {
            // Places beyond the edge add nothing but still count in the divisor, so they act as
            // transparent pixels.
            if (i < 0 || i >= length)
                return;
            const QRgb p = line[size_t(i)];
            sum[0] += sign * qAlpha(p);
            sum[1] += sign * qRed(p);
            sum[2] += sign * qGreen(p);
            sum[3] += sign * qBlue(p);
        };
        for (int i = -radius; i <= radius; ++i)
            add(i, 1);
        // The sums slide along instead of being added up anew, so the cost per pixel doesn't grow
        // with the radius. With radius 4 the window is 9 wide: after pixel 0, which covers -4 to
        // 4, place -4 leaves and 5 enters.
        for (int i = 0; i < length; ++i) {
            pixel(i) = qRgba(sum[1] / window, sum[2] / window, sum[3] / window, sum[0] / window);
            add(i - radius, -1);
            add(i + radius + 1, 1);
        }
    }
}

} // namespace

QImage makeSoftShadow(QSize size, qreal cornerRadius, const QColor &color, int blurRadius)
{
    const int pad = qMax(blurRadius, 0);
    QImage image(size + QSize(2 * pad, 2 * pad), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawRoundedRect(QRectF(pad, pad, size.width(), size.height()), cornerRadius, cornerRadius);
    }
    // Three box passes come close to a Gaussian of about half the blur radius.
    const int passRadius = qMax(1, pad / 3);
    // Each pass spreads the box by passRadius: a blur of 24 gives 8, and three passes reach 24,
    // just the room left on each side.
    for (int pass = 0; pass < 3; ++pass) {
        boxBlurPass(image, passRadius, true);
        boxBlurPass(image, passRadius, false);
    }
    return image;
}

} // namespace solvane::ui
