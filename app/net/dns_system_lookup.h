#pragma once

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>

namespace solvane::net {

inline constexpr std::chrono::milliseconds kSystemLookupTimeout{5'000};

// The platform's name lookup for any address family, limited to
// kSystemLookupTimeout: the IPv4 addresses first, then the others, each once,
// in the platform's order within each group. A failure or the limit give an
// empty list. Never throws.
QCoro::Task<QStringList> systemLookup(QString host);

} // namespace solvane::net
