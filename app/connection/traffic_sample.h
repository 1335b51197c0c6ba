#pragma once

#include <QMetaType>
#include <QtGlobal>

namespace solvane::connection {

// One tick of the traffic poll: whole seconds since the session started and
// the rates in MB/s (1 MB = 1048576 bytes). The default is the zero sample.
struct TrafficSample {
    qint64 elapsedSeconds = 0;
    double uploadSpeed = 0.0;
    double downloadSpeed = 0.0;

    bool operator==(const TrafficSample &) const = default;
};

} // namespace solvane::connection

Q_DECLARE_METATYPE(solvane::connection::TrafficSample)
