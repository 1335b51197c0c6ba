#pragma once

#include <QString>

namespace solvane::net {

// The outcome of one HTTP exchange: the status code and the body decoded as UTF-8.
struct HttpResult {
    int status = 0;
    QString body;

    bool operator==(const HttpResult &other) const = default;
};

} // namespace solvane::net
