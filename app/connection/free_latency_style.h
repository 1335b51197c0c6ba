#pragma once

#include <QColor>
#include <QString>

namespace solvane::connection {

// How the free-mode Connect tab shows a displayed latency (already scaled by
// the airport's multiplier; negative means the test failed). The tab has its
// own colours: colour bands at 200 and 300 ms, bar bands at 100, 200 and 300 ms.
struct FreeLatencyStyle {
    static constexpr int kBarCount = 4;

    QColor color;
    int litBars = 0;
    QString text;

    static FreeLatencyStyle of(int displayedMs);
};

} // namespace solvane::connection
