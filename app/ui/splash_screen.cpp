/*
 * Animates a splash: three drifting blobs of light on a dark ground, under a title that fades and
 * grows in and is then crossed by a band of light. Three animations run from 0 to 1, and each
 * change asks for a repaint; the blobs start on show, the other two after their timers. paintEvent
 * reads the values and hands them to paintFrame, which paints back to front. Blob and title images
 * are made at the first frame that needs them, kept for later frames, and dropped on hide.
 */
#include "ui/splash_screen.h"

#include "platform/clock.h"
#include "ui/app_theme.h"
#include "ui/fade_slide_in.h"

#include <QPainter>
#include <QRadialGradient>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace solvane::ui {
namespace {

const QColor kBackground(0x0A, 0x0E, 0x1A);
const QColor kTitleColor(0xC0, 0xC0, 0xC0);
const QString kBuiltInAppName = QStringLiteral("Solvane");
constexpr int kTitleSize = 52;
constexpr int kTitleWeight = 300;
constexpr qreal kTitleLetterSpacing = 8;
constexpr qreal kFadeStart = 0.2;
constexpr qreal kStartScale = 0.95;
constexpr qreal kShimmerOpacity = 0.7;

// A blob's light: a radial fall-off in its colour, drawn once at full strength
// into an image the frames scale and fade. Drawing the gradient itself at each
// frame's strength would leave a colour table of 12 KB in the painter's global
// gradient cache for every strength seen, some 700 KB for the rest of the run.
QImage renderBlob(const QColor &color, qreal diameter, qreal ratio)
{
    // Rounded up so that the image is never smaller than the blob: 100.5 pixels become 101.
    const int side = qCeil(diameter * ratio);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // From here on the painter works in logical units, so the radius below needs no factor for the
    // screen.
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal radius = diameter / 2.0;
    const QPointF centre(radius, radius);
    QRadialGradient gradient(centre, radius);
    gradient.setColorAt(0.0, withAlpha(color, 0.6));
    gradient.setColorAt(0.5, withAlpha(color, 0.3));
    gradient.setColorAt(1.0, withAlpha(color, 0.0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(centre, radius, radius);
    return image;
}

QFont titleFont()
{
    QFont font = appFont(kTitleSize, kTitleWeight);
    QStringList families = appFontFamilies();
    // Roboto is tried first, and the app's own families follow as fallbacks.
    families.prepend(QStringLiteral("Roboto"));
    font.setFamilies(families);
    font.setLetterSpacing(QFont::AbsoluteSpacing, kTitleLetterSpacing);
    return font;
}

} // namespace

SplashScreen::SplashScreen(QWidget *parent)
    : QWidget(parent)
    , m_entranceTimer(platform::Clock::instance().createTimer())
    , m_shimmerTimer(platform::Clock::instance().createTimer())
{
    // Tells Qt not to clear the widget first; paintFrame must therefore go on filling the whole
    // box.
    setAttribute(Qt::WA_OpaquePaintEvent);
    const auto repaint = [this] { update(); };
    for (QVariantAnimation *animation : {&m_blobs, &m_entrance, &m_shimmer}) {
        animation->setStartValue(0.0);
        animation->setEndValue(1.0);
        connect(animation, &QVariantAnimation::valueChanged, this, repaint);
    }
    m_blobs.setDuration(int(kBlobPeriod.count()));
    // Minus one repeats without end, so the blobs stop when they are paused on hide.
    m_blobs.setLoopCount(-1);
    m_entrance.setDuration(int(kEntranceDuration.count()));
    m_shimmer.setDuration(int(kShimmerPeriod.count()));
    m_shimmer.setLoopCount(-1);
    // Until this timer fires the entrance value stays at 0, for which paintTitle draws nothing.
    connect(m_entranceTimer.get(), &platform::Timer::timeout, this, [this] { m_entrance.start(); });
    connect(m_shimmerTimer.get(), &platform::Timer::timeout, this, [this] { m_shimmer.start(); });
    m_entranceTimer->start(kEntranceDelay, false);
    m_shimmerTimer->start(kShimmerDelay, false);
}

SplashScreen::~SplashScreen() = default;

qreal SplashScreen::blobValue() const { return m_blobs.currentValue().toReal(); }

qreal SplashScreen::entranceValue() const { return m_entrance.currentValue().toReal(); }

void SplashScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A paused animation goes on from where it was; start would throw the blobs back to their
    // first position.
    if (m_blobs.state() == QAbstractAnimation::Paused)
        m_blobs.resume();
    else if (m_blobs.state() == QAbstractAnimation::Stopped)
        m_blobs.start();
}

void SplashScreen::hideEvent(QHideEvent *event)
{
    // Nothing to drift while nobody sees it.
    if (m_blobs.state() == QAbstractAnimation::Running)
        m_blobs.pause();
    // The gate keeps the splash for later checks; its images are drawn again then.
    releaseImages();
    QWidget::hideEvent(event);
}

void SplashScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Left empty while no shimmer runs, and paintTitle then draws the grey title alone.
    std::optional<qreal> shimmer;
    if (isShimmerRunning())
        shimmer = m_shimmer.currentValue().toReal();
    paintFrame(painter, QRectF(rect()), blobValue(), entranceValue(), shimmer);
}

void SplashScreen::paintFrame(QPainter &painter, const QRectF &box, qreal blob, qreal entrance,
                              std::optional<qreal> shimmer)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(box, kBackground);
    paintBlobs(painter, box, blob);
    paintTitle(painter, box, entrance, shimmer);
    painter.restore();
}

void SplashScreen::paintBlobs(QPainter &painter, const QRectF &box, qreal t)
{
    // The angle makes two full turns in one period. The factors on it below differ, so the blobs
    // don't move in step.
    const qreal a = 4.0 * std::numbers::pi * t;
    const QPointF centre = box.center();
    struct Placed {
        qreal dx, dy, intensity, growth; // growth in -1..1 of the blob's swing
    };
    // Offsets are in logical units from the middle of the box. For the first blob, t = 0 gives
    // offset (0, 20), intensity 0.3 and growth 0; at t = 0.125 the angle is a quarter turn and the
    // intensity peaks at 0.5.
    const Placed blobs[kBlobCount] = {
        {30 * std::sin(0.7 * a), 20 * std::cos(0.5 * a), 0.3 + 0.2 * std::sin(a), std::sin(0.8 * a)},
        {40 * std::cos(0.6 * a + 2), 25 * std::sin(0.4 * a + 1), 0.25 + 0.15 * std::cos(a + 1),
         std::cos(0.9 * a + 0.5)},
        {25 * std::sin(0.9 * a + 3.14), 30 * std::cos(0.7 * a + 1.57), 0.2 + 0.1 * std::sin(1.5 * a + 2),
         std::sin(1.1 * a + 1)},
    };
    renderBlobs(painter.device()->devicePixelRatioF());
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (std::size_t i = 0; i < kBlobCount; ++i) {
        const Placed &b = blobs[i];
        // A growth of -1 gives size * (1 - swing) and +1 gives size * (1 + swing), the size the
        // images are drawn at.
        const qreal diameter = kBlobLooks[i].size * (1 + kBlobLooks[i].swing * b.growth);
        painter.setOpacity(b.intensity);
        const QPointF topLeft = centre + QPointF(b.dx - diameter / 2, b.dy - diameter / 2);
        painter.drawImage(QRectF(topLeft, QSizeF(diameter, diameter)), m_blobImages[i]);
    }
    painter.restore();
}

void SplashScreen::renderBlobs(qreal ratio)
{
    // The first image speaks for the whole set, because they are made and released together. A
    // window moved to a screen with another pixel ratio gets new ones.
    if (!m_blobImages[0].isNull() && qFuzzyCompare(m_blobImages[0].devicePixelRatio(), ratio))
        return;
    // Drawn at the largest size a blob grows to, so frames only scale down.
    for (std::size_t i = 0; i < kBlobCount; ++i)
        m_blobImages[i] = renderBlob(kBlobLooks[i].color, kBlobLooks[i].size * (1 + kBlobLooks[i].swing), ratio);
}

void SplashScreen::releaseImages()
{
    // Null images are the sign for renderBlobs and renderTitle to draw again, so no further flag
    // is needed.
    m_blobImages = {};
    m_titleGrey = QImage();
    m_titleWhite = QImage();
}

void SplashScreen::renderTitle(qreal ratio)
{
    if (!m_titleGrey.isNull() && qFuzzyCompare(m_titleGrey.devicePixelRatio(), ratio))
        return;
    const QFont font = titleFont();
    const QFontMetricsF metrics(font);
    // Leaves one letter spacing of room on either side, beyond the advance of the text.
    const QSizeF size(metrics.horizontalAdvance(kBuiltInAppName) + 2 * kTitleLetterSpacing, metrics.height());
    auto render = [&](const QColor &color) {
        QImage image((size * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setFont(font);
        p.setPen(color);
        p.drawText(QRectF(QPointF(0, 0), size), Qt::AlignCenter, kBuiltInAppName);
        return image;
    };
    // Both colours use the same font and size, so the white copy covers the grey letters exactly.
    m_titleGrey = render(kTitleColor);
    m_titleWhite = render(Qt::white);
}

void SplashScreen::paintTitle(QPainter &painter, const QRectF &box, qreal entrance, std::optional<qreal> shimmer)
{
    const QEasingCurve easeOut = FadeSlideIn::easeOut();
    // The fade waits for the first fifth of the entrance: 0.2 gives 0, 0.6 gives 0.5 and 1.0 gives
    // 1, before easing.
    const qreal fade = easeOut.valueForProgress(std::clamp((entrance - kFadeStart) / (1.0 - kFadeStart), 0.0, 1.0));
    // Returning here also puts off renderTitle until there is something to see.
    if (fade <= 0.0)
        return;
    // Growth starts with the entrance itself, from 0.95 to 1, so the title is already moving when
    // it begins to show.
    const qreal scale = kStartScale + (1.0 - kStartScale) * easeOut.valueForProgress(std::clamp(entrance, 0.0, 1.0));
    renderTitle(painter.device()->devicePixelRatioF());
    // Image sizes count device pixels; dividing by the ratio gives the logical size to draw at.
    const QSizeF size = QSizeF(m_titleGrey.size()) / m_titleGrey.devicePixelRatio();
    const QRectF target(QPointF(-size.width() / 2, -size.height() / 2), size);

    painter.save();
    // With the origin in the middle of the box and the target laid around it, scaling leaves the
    // title centred.
    painter.translate(box.center());
    painter.scale(scale, scale);
    painter.setOpacity(fade);
    painter.drawImage(target, m_titleGrey);
    if (shimmer) {
        const qreal s = *shimmer;
        // Half a sine wave: nothing at s = 0, 0.7 at s = 0.5 and back towards nothing at s = 1, so
        // the shimmer neither pops in nor out.
        const qreal overlay = kShimmerOpacity * std::sin(std::numbers::pi * s);
        if (overlay > 0.0) {
            // The copy shares its pixels until the mask paints on it, and then gets its own, so
            // m_titleWhite stays whole for the next frame.
            QImage band = m_titleWhite;
            {
                QPainter mask(&band);
                const qreal w = size.width();
                // The band is half the title wide and moves right by one and a half widths: it
                // spans 0 to 0.5 w at s = 0 and 0.75 w to 1.25 w at s = 0.5, and has left the
                // title from s = 2/3 on.
                QLinearGradient gradient(QPointF((3 * s - 1 + 1) / 2 * w, 0), QPointF((3 * s + 1) / 2 * w, 0));
                gradient.setColorAt(0.0, Qt::transparent);
                gradient.setColorAt(0.35, QColor(255, 255, 255, 96));
                gradient.setColorAt(0.5, QColor(255, 255, 255, 170));
                gradient.setColorAt(0.65, QColor(255, 255, 255, 96));
                gradient.setColorAt(1.0, Qt::transparent);
                // DestinationIn multiplies the white letters by the gradient's alpha, so its
                // colours don't matter, and outside the band the letters vanish.
                mask.setCompositionMode(QPainter::CompositionMode_DestinationIn);
                mask.fillRect(QRectF(QPointF(0, 0), size), gradient);
            }
            // Multiplied by the fade, so the light is never stronger than the title it lies on.
            painter.setOpacity(fade * overlay);
            painter.drawImage(target, band);
        }
    }
    painter.restore();
}

} // namespace solvane::ui
