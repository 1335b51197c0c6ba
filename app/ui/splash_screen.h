#pragma once

#include <QImage>
#include <QVariantAnimation>
#include <QWidget>

#include <array>
#include <chrono>
#include <memory>
#include <optional>

namespace solvane::platform {
class Timer;
}

namespace solvane::ui {

// The full-window splash shown while the start-up gate checks the sign-in:
// drifting light blobs on a fixed dark ground, the app name fading and
// growing in, then a shimmer running over it.
class SplashScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kBlobPeriod{4000};
    static constexpr std::chrono::milliseconds kEntranceDuration{1200};
    static constexpr std::chrono::milliseconds kShimmerPeriod{2000};
    static constexpr std::chrono::milliseconds kEntranceDelay{300};
    static constexpr std::chrono::milliseconds kShimmerDelay{1000};

    explicit SplashScreen(QWidget *parent = nullptr);
    ~SplashScreen() override;

    qreal blobValue() const;
    qreal entranceValue() const;
    bool isEntranceRunning() const { return m_entrance.state() == QAbstractAnimation::Running; }
    bool isShimmerRunning() const { return m_shimmer.state() == QAbstractAnimation::Running; }

    // One frame of the splash: t of the blob cycle, entrance progress (0..1)
    // and, once the shimmer runs, its phase.
    void paintFrame(QPainter &painter, const QRectF &box, qreal blob, qreal entrance,
                    std::optional<qreal> shimmer);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    static constexpr std::size_t kBlobCount = 3;
    struct BlobLook {
        QColor color;
        qreal size;
        qreal swing; // how far it grows and shrinks, a share of its size
    };
    static constexpr BlobLook kBlobLooks[kBlobCount] = {
        {QColor(0x90, 0x90, 0x90), 200, 0.1},
        {QColor(0x80, 0x80, 0x90), 180, 0.15},
        {QColor(0x70, 0x70, 0x80), 160, 0.2},
    };

    void paintBlobs(QPainter &painter, const QRectF &box, qreal t);
    void renderBlobs(qreal ratio);
    void releaseImages();
    void paintTitle(QPainter &painter, const QRectF &box, qreal entrance, std::optional<qreal> shimmer);
    void renderTitle(qreal ratio);

    QVariantAnimation m_blobs;
    QVariantAnimation m_entrance;
    QVariantAnimation m_shimmer;
    std::unique_ptr<platform::Timer> m_entranceTimer;
    std::unique_ptr<platform::Timer> m_shimmerTimer;
    std::array<QImage, kBlobCount> m_blobImages;
    QImage m_titleGrey;
    QImage m_titleWhite;
};

} // namespace solvane::ui
