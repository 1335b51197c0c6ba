#include "diagnostics/log_redaction.h"

#include <QRegularExpression>

#include <array>

namespace solvane::diagnostics {
namespace {

struct Redaction {
    QRegularExpression pattern;
    QString placeholder;
};

const std::array<Redaction, 8> &redactions()
{
    using Re = QRegularExpression;
    static const std::array<Redaction, 8> list{{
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
    QString result = text;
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
