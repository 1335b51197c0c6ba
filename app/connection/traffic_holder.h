#pragma once

#include "connection/traffic_sample.h"

#include <QObject>

namespace solvane::connection {

// The latest traffic sample of the signed-in shell, for the one view that
// shows it; other views never hear of the 500 ms ticks.
class TrafficHolder : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const TrafficSample &value() const { return m_value; }
    void setValue(const TrafficSample &sample)
    {
        m_value = sample;
        Q_EMIT changed(m_value);
    }

Q_SIGNALS:
    void changed(const solvane::connection::TrafficSample &sample);

private:
    TrafficSample m_value;
};

} // namespace solvane::connection
