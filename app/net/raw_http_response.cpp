/*
 * Splits a complete reply into status, headers and body, and undoes chunked transfer coding. The
 * head must be separated from the body by a blank line and start with a status line, or parsing
 * throws; beyond that it is lenient, skipping odd header lines and keeping what arrived of a
 * truncated chunked body.
 */
#include "net/raw_http_response.h"

#include "net/http_error.h"

#include <QRegularExpression>

namespace solvane::net {
namespace {

constexpr QByteArrayView kHeadSeparator = "\r\n\r\n";
constexpr QByteArrayView kLineEnd = "\r\n";

// Accepts versions with or without a minor number: "HTTP/1.1 200 OK" gives 200 and "HTTP/2 204"
// gives 204. Numbers outside 100 to 999, or too large for an int, throw.
int parseStatusLine(const QString &line)
{
    static const QRegularExpression pattern(QStringLiteral("^HTTP/\\d+\\.?\\d*\\s+(\\d+)"));
    const QRegularExpressionMatch match = pattern.match(line);
    bool ok = false;
    const int status = match.hasMatch() ? match.captured(1).toInt(&ok) : 0;
    if (!ok || status < 100 || status > 999)
        throw HttpError(HttpErrorKind::Protocol, QStringLiteral("Invalid HTTP response: malformed status line"));
    return status;
}

} // namespace

RawHttpResponse parseRawHttpResponse(const QByteArray &bytes)
{
    const qsizetype separator = bytes.indexOf(kHeadSeparator);
    if (separator < 0) {
        throw HttpError(HttpErrorKind::Protocol,
                        QStringLiteral("Invalid HTTP response: no header/body separator found"));
    }
    const QString head = QString::fromUtf8(bytes.left(separator));
    // Splitting at the line feed alone leaves a carriage return on the lines, which the trimming
    // below removes.
    const QStringList lines = head.split(QLatin1Char('\n'));

    RawHttpResponse response;
    response.status = parseStatusLine(lines.first().trimmed());
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        // Skips lines without a colon or with nothing before it.
        if (colon <= 0)
            continue;
        response.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }

    response.body = bytes.mid(separator + kHeadSeparator.size());
    if (response.headers.value(QStringLiteral("transfer-encoding")).contains(QLatin1String("chunked"), Qt::CaseInsensitive))
        response.body = decodeChunkedBody(response.body);
    return response;
}

// Traced on "4;x=1\r\nWiki\r\n0\r\n\r\n": the size line ends at 5 and reads 4 once the extension
// is cut, data is taken from 7 to 10, the line end at 11 is skipped, and the 0 at 13 stops the
// loop.
QByteArray decodeChunkedBody(const QByteArray &body)
{
    QByteArray data;
    qsizetype pos = 0;
    while (pos < body.size()) {
        const qsizetype lineEnd = body.indexOf(kLineEnd, pos);
        if (lineEnd < 0)
            break;
        QByteArray sizeText = body.mid(pos, lineEnd - pos);
        const qsizetype extension = sizeText.indexOf(';');
        if (extension >= 0)
            sizeText.truncate(extension);
        sizeText = sizeText.trimmed();
        bool ok = false;
        const qulonglong size = sizeText.toULongLong(&ok, 16);
        if (sizeText.isEmpty() || !ok || size == 0)
            break;

        const qsizetype start = lineEnd + kLineEnd.size();
        const qulonglong remaining = qulonglong(body.size() - start);
        // Compared as unsigned before any cast, so a huge size cannot turn into a negative length.
        if (size > remaining) {
            data.append(body.mid(start));
            break;
        }
        data.append(body.mid(start, qsizetype(size)));
        pos = start + qsizetype(size);
        if (body.mid(pos, kLineEnd.size()) == kLineEnd)
            pos += kLineEnd.size();
    }
    return data;
}

} // namespace solvane::net
