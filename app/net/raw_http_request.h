#pragma once

#include "net/http_headers.h"
#include "net/http_result.h"
#include "net/http_transport_settings.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace solvane::net {

// The raw HTTP/1.1 path: writes the request itself over a TCP socket (TLS for
// https, verified like the client path) to each resolved address of the URL's
// host in turn, with "Connection: close", and reads the reply until the server
// closes. Any status is a result. Throws the last address's failure: socket
// failures as TransportException, TLS, reply and size failures as HttpError.
QCoro::Task<HttpResult> rawHttpRequest(QString url, HttpHeaders headers, QString method,
                                       std::optional<QString> body = std::nullopt,
                                       qint64 maxBodyBytes = kDefaultMaxBodyBytes,
                                       HttpTransportSettings settings = {});

} // namespace solvane::net
