#pragma once

#include <QPixmap>
#include <QWidget>

#include <chrono>

namespace solvane::ui {

// The background layer of a page: a solid base with a diagonal colour wash,
// the child on top. It is drawn once per size and appearance and reused for
// every repaint; it is redrawn when the settings or the appearance change.
class AnimatedBackground : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDefaultDuration{30000};

    explicit AnimatedBackground(QWidget *child = nullptr, std::chrono::milliseconds duration = kDefaultDuration,
                                QWidget *parent = nullptr);

    // Kept for the pages that pass it; the background does not move.
    std::chrono::milliseconds duration() const { return m_duration; }
    int rebuildCount() const { return m_rebuilds; }

    // Paints the background of the light or dark interface into box.
    static void paintBackground(QPainter &painter, const QRectF &box, bool isLight);
    // Paints the part of this background that lies under widget (one of its
    // descendants) into painter, which paints on widget.
    void paintUnder(QPainter &painter, const QWidget *widget);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();
    // The background at the current size and appearance, drawn when stale.
    const QPixmap &cache();

    std::chrono::milliseconds m_duration;
    QPixmap m_cache;
    bool m_cacheLight = false;
    int m_rebuilds = 0;
};

} // namespace solvane::ui
