#pragma once

#include "net/http_headers.h"

#include <QString>
#include <QUrl>

namespace solvane::net {

// The URL of a request: an absolute http or https URL with a host, read in
// Qt's tolerant mode (characters a URL may not hold are percent-encoded, as
// browsers do). Throws HttpError (InvalidRequest) otherwise, before anything
// is sent.
QUrl parseRequestUrl(const QString &url);

// Throws HttpError (InvalidRequest) for a header name that is not an HTTP
// token, so no caller can smuggle a line break into a request head.
void checkHeaderNames(const HttpHeaders &headers, const QUrl &url);

// The URL's port, or the scheme's default port.
quint16 requestPort(const QUrl &url);

} // namespace solvane::net
