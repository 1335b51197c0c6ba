#pragma once

#include <QWidget>

#include <functional>

namespace solvane::connection {

class SlidingValue;

// The free-mode screen's tab bar: four tabs spread evenly, each a glyph over a
// one-line label. The selected tab is tinted in the primary colour; the tint
// slides to a new tab over 200 ms (ease-out cubic).
class FreeModeTabStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTabCount = 4;
    static constexpr int kSlideMs = 200;

    explicit FreeModeTabStrip(std::function<void(int)> onTap, QWidget *parent = nullptr);

    int currentIndex() const { return m_index; }
    void setCurrentIndex(int index);
    QRect tabRect(int index) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void(int)> m_onTap;
    int m_index = 0;
    SlidingValue *m_slide;
};

// The strip on a frosted card 64 px high.
QWidget *makeFreeModeBottomBar(FreeModeTabStrip *strip);

} // namespace solvane::connection
