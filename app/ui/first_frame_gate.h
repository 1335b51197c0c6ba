#pragma once

#include <QObject>

namespace solvane::ui {

// Holds the application's first frame back until the start-up gate lets it
// through. Released once; a second release does nothing.
class FirstFrameGate : public QObject {
    Q_OBJECT
public:
    static FirstFrameGate &instance();

    bool isHeld() const { return m_held; }

    // preserveSplash: defer the first frame.
    void hold();
    // removeNativeSplash: allow the deferred frame through.
    void release();

    // The main window painted a frame (the gate counts them).
    void notifyFramePainted() { Q_EMIT framePainted(); }

Q_SIGNALS:
    void released();
    void framePainted();

private:
    bool m_held = false;
};

inline void preserveSplash() { FirstFrameGate::instance().hold(); }
inline void removeNativeSplash() { FirstFrameGate::instance().release(); }

} // namespace solvane::ui
