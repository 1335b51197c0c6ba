#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

namespace solvane::net {

// A reply of the raw HTTP/1.1 path, read from everything the server sent
// before it closed the connection.
struct RawHttpResponse {
    int status = 0;
    QHash<QString, QString> headers; // lower-cased names; a later line replaces an earlier one
    QByteArray body;                 // de-chunked when the reply was chunked
};

// Reads a complete reply. Throws HttpError (Protocol) when there is no blank
// line between head and body, or when the first line is not an HTTP status line.
RawHttpResponse parseRawHttpResponse(const QByteArray &bytes);

// The data of a chunked body. Chunk extensions after ";" are ignored; a chunk
// cut short keeps the bytes that arrived; decoding stops at the last chunk, at
// a size line that is not hexadecimal, or when no further line ends.
QByteArray decodeChunkedBody(const QByteArray &body);

} // namespace solvane::net
