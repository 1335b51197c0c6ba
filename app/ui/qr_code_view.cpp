/*
 * Encodes text as a grid of QR modules and paints it at a whole-number scale. The grid is kept as
 * a small image that is rebuilt when the text changes, while painting and the size hint only read
 * it. A null image stands for both empty text and text that failed to encode, and then just the
 * white square is drawn.
 */
#include "ui/qr_code_view.h"

#include <QPainter>

#include <qrencode.h>

#include <memory>

namespace solvane::ui {
namespace {

QRecLevel toQrLevel(QrCodeView::Level level)
{
    switch (level) {
    case QrCodeView::Level::low:
        return QR_ECLEVEL_L;
    case QrCodeView::Level::medium:
        return QR_ECLEVEL_M;
    case QrCodeView::Level::quartile:
        return QR_ECLEVEL_Q;
    case QrCodeView::Level::high:
        return QR_ECLEVEL_H;
    }
    // Reached only by a value outside the enumeration, as the switch returns for each named level.
    return QR_ECLEVEL_L;
}

constexpr int kPreferredModulePixels = 4;

} // namespace

QImage encodeQrModules(const QString &text, QrCodeView::Level level)
{
    const QByteArray utf8 = text.toUtf8();
    // Byte mode with the smallest version that fits; libqrencode picks the version.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(int(utf8.size()), reinterpret_cast<const unsigned char *>(utf8.constData()), 0,
                          toQrLevel(level)),
        &QRcode_free);
    if (!code)
        return {};
    const int width = code->width;
    QImage image(width, width, QImage::Format_Mono);
    image.setColor(0, qRgb(255, 255, 255));
    image.setColor(1, qRgb(0, 0, 0));
    for (int y = 0; y < width; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, code->data[y * width + x] & 1);
    return image;
}

QrCodeView::QrCodeView(QWidget *parent)
    : QWidget(parent)
{
}

QrCodeView::QrCodeView(const QString &text, Level level, int margin, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_level(level)
    , m_margin(margin)
{
    encode();
}

void QrCodeView::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    encode();
    // The number of modules may have changed, and sizeHint() depends on it.
    updateGeometry();
    update();
}

// Empty text never reaches the encoder, and any earlier code is dropped.
void QrCodeView::encode() { m_modules = m_text.isEmpty() ? QImage() : encodeQrModules(m_text, m_level); }

QSize QrCodeView::sizeHint() const
{
    // Without a code the hint assumes 21 modules, the side of the smallest QR code: with a margin
    // of 10 that is 21 * 4 + 20 = 104 pixels.
    const int modules = m_modules.isNull() ? 21 : m_modules.width();
    const int side = modules * kPreferredModulePixels + 2 * m_margin;
    return {side, side};
}

void QrCodeView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const int side = qMin(width(), height());
    const QRect square((width() - side) / 2, (height() - side) / 2, side, side);
    painter.fillRect(square, Qt::white);
    if (m_modules.isNull())
        return;
    // Whole pixels per module keep the code crisp enough for a camera.
    const int modulePixels = qMax(1, (side - 2 * m_margin) / m_modules.width());
    // For 21 modules and a margin of 10 in a 200 by 120 widget, side is 120 and the square starts
    // at x 40. Each module gets 100 / 21 = 4 pixels, so 84 are drawn, starting at (58, 18). The
    // rounding remainder widens the white border.
    const int drawn = modulePixels * m_modules.width();
    const QRect target(square.x() + (side - drawn) / 2, square.y() + (side - drawn) / 2, drawn, drawn);
    painter.drawImage(target, m_modules);
}

} // namespace solvane::ui
