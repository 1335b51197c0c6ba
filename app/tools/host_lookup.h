#pragma once

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <stdexcept>

namespace solvane::tools {

// A name lookup that failed; what() is the resolver's own text.
class HostLookupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// All addresses of a name, IPv4 and IPv6 alike, as the resolver gives them:
// its order, repeats kept. Throws HostLookupError when the lookup fails.
class HostLookup {
public:
    virtual ~HostLookup() = default;
    virtual QCoro::Task<QStringList> lookup(QString host) = 0;

    // The platform's resolver.
    static std::shared_ptr<HostLookup> system();
};

// The platform's resolver behind QHostInfo.
class SystemHostLookup : public HostLookup {
public:
    QCoro::Task<QStringList> lookup(QString host) override;
};

// lookup.lookup(host), given up after limit on the application clock with a
// HostLookupError naming the limit. The lookup itself runs on unseen.
QCoro::Task<QStringList> lookupWithin(std::shared_ptr<HostLookup> lookup, QString host,
                                      std::chrono::milliseconds limit);

} // namespace solvane::tools
