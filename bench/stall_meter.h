#pragma once

// The longest pause of the UI thread's event loop: a 1 ms timer runs on the
// loop, and the longest gap between two of its ticks is the stall the window
// would show.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

namespace solvane::bench {

class StallMeter {
public:
    StallMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longestMs = std::max(m_longestMs, double(m_sinceTick.nsecsElapsed()) / 1e6);
            m_sinceTick.restart();
        });
    }
    void start()
    {
        m_longestMs = 0;
        m_sinceTick.start();
        m_timer.start();
    }
    double stop()
    {
        m_timer.stop();
        // The time since the last tick counts too: the loop may still be held.
        return std::max(m_longestMs, double(m_sinceTick.nsecsElapsed()) / 1e6);
    }

private:
    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    double m_longestMs = 0;
};

} // namespace solvane::bench
