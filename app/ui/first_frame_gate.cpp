#include "ui/first_frame_gate.h"

namespace solvane::ui {

FirstFrameGate &FirstFrameGate::instance()
{
    static FirstFrameGate *gate = new FirstFrameGate; // lives for the whole run
    return *gate;
}

void FirstFrameGate::hold() { m_held = true; }

void FirstFrameGate::release()
{
    if (!m_held)
        return;
    m_held = false;
    Q_EMIT released();
}

} // namespace solvane::ui
