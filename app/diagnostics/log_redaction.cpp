#include "diagnostics/log_redaction.h"

#include <QRegularExpression>

#include <array>

namespace solvane::diagnostics {
namespace {

struct Redaction {
    QRegularExpression pattern;
    QString placeholder;
};

// Addresses first: a URL keeps its scheme and host only, so the tokens of its
// path, query, fragment and user part never reach the later patterns (or a
// report). Web addresses keep the host; any other scheme (share links,
// pseudo URLs carrying a subscription) is a credential as a whole.
QString withUrlsCut(const QString &text)
{
    static const QRegularExpression url(QStringLiteral(R"(\b([a-zA-Z][a-zA-Z0-9+.-]*)://([^\s"'<>]*))"));
    static const QRegularExpression host(QStringLiteral(R"(^(?:[^/?#@]*@)?(\[[0-9a-fA-F:.]+\]|[^/?#:@]*))"));
    QString result;
    qsizetype copied = 0;
    for (auto it = url.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        result += QStringView(text).sliced(copied, match.capturedStart() - copied);
        const QString scheme = match.captured(1);
        const QString lower = scheme.toLower();
        const bool web = lower == QLatin1String("http") || lower == QLatin1String("https") || lower == QLatin1String("ws")
                         || lower == QLatin1String("wss");
        result += scheme + QLatin1String("://");
        result += web ? host.match(match.captured(2)).captured(1) : QStringLiteral("<REDACTED>");
        copied = match.capturedEnd();
    }
    result += QStringView(text).sliced(copied);
    return result;
}

const std::array<Redaction, 12> &redactions()
{
    using Re = QRegularExpression;
    static const std::array<Redaction, 12> list{{
        // A credential as a JSON member: "token":"…", "password": "…", "sid": 5.
        {Re(QStringLiteral(R"x("([A-Za-z0-9_.-]*(?:token|password|passwd|secret|key|auth|credential|cookie|session|sid)[A-Za-z0-9_.-]*)"\s*:\s*(?:"(?:[^"\\]|\\.)*"|[^\s,}\]]+))x"),
            Re::CaseInsensitiveOption),
         QStringLiteral(R"("\1":"<REDACTED>")")},
        // An Authorization header, whatever its scheme, and a bearer token anywhere.
        {Re(QStringLiteral(R"(\b((?:proxy-)?authorization)\s*[:=]\s*(?:(?:bearer|basic|digest|token)\s+)?[^\s"',;]+)"),
            Re::CaseInsensitiveOption),
         QStringLiteral("\\1: <REDACTED>")},
        {Re(QStringLiteral(R"(\bbearer\s+[A-Za-z0-9._~+/=-]+)"), Re::CaseInsensitiveOption), QStringLiteral("Bearer <REDACTED>")},
        // Session ids: sid=…, PHPSESSID=…, session_id: ….
        {Re(QStringLiteral(R"(\b([a-z]*sess(?:ion)?_?id|sid)\s*[=:]\s*[^\s&;"',]+)"), Re::CaseInsensitiveOption),
         QStringLiteral("\\1=<REDACTED>")},
        {Re(QStringLiteral(R"([a-zA-Z0-9._%+-]+@[a-zA-Z0-9.-]+\.[a-zA-Z]{2,})")), QStringLiteral("<EMAIL>")},
        {Re(QStringLiteral(R"((?:\+?\d{1,3}[-.\s]?)?\d{7,15})")), QStringLiteral("<PHONE>")},
        {Re(QStringLiteral(R"(\b\d{1,3}\.\d{1,3}\.\d{1,3}\.\d{1,3}\b)")), QStringLiteral("<IP>")},
        {Re(QStringLiteral(R"((?:[0-9a-fA-F]{1,4}:){7}[0-9a-fA-F]{1,4})")), QStringLiteral("<IPv6>")},
        {Re(QStringLiteral(R"([A-Z]:\\Users\\[^\\]+)")), QStringLiteral(R"(C:\Users\<USER>)")},
        {Re(QStringLiteral(R"(/(?:Users|home)/[^/\s]+)")), QStringLiteral("/Users/<USER>")},
        {Re(QStringLiteral(R"((?:token|key|password|secret|credential|auth|bearer)[\s]*[=:]\s*\S+)"),
            Re::CaseInsensitiveOption),
         QStringLiteral("<REDACTED>")},
        {Re(QStringLiteral(R"([0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12})"),
            Re::CaseInsensitiveOption),
         QStringLiteral("<UUID>")},
    }};
    return list;
}

} // namespace

QString redactLogText(const QString &text)
{
    QString result = withUrlsCut(text);
    for (const Redaction &redaction : redactions())
        result.replace(redaction.pattern, redaction.placeholder);
    return result;
}

QString truncateText(const QString &text, int limit)
{
    if (text.size() <= limit)
        return text;
    return text.left(limit) + QLatin1String("...[truncated]");
}

} // namespace solvane::diagnostics
