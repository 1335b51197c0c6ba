/*
 * Turns a caught exception into a short user message and a details text, with middleware hosts
 * replaced by aliases. formatFlowError builds the aliases once, reads the raw error text, and
 * derives from it a redacted copy and the entry alias. Classification tries the network rules on
 * the raw text, then service refusals, then middleware addresses, and falls back to the redacted
 * text. Exceptions are examined by rethrowing them, so the exception_ptr passed in must not be
 * null.
 */
#include "panel/flow_error_formatter.h"

#include "panel/encrypted_http_exception.h"
#include "panel/middleware_manager.h"
#include "panel/tern_v2_core_api.h"

#include <QRegularExpression>
#include <QUrl>

#include <cxxabi.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace solvane::panel {
namespace {

const QString kUnknownError = QStringLiteral("未知错误");

// A text such as "name/path" parses as a bare path, so its host is empty, just as for an invalid
// URL; the code that collects hosts drops empty ones.
QString hostOf(const QString &url)
{
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    return parsed.isValid() ? parsed.host().trimmed() : QString();
}

// Hosts of the built-in entry points and the known nodes.
QStringList middlewareHosts()
{
    QStringList hosts;
    MiddlewareManager &manager = MiddlewareManager::instance();
    for (const QString &url : manager.defaultMiddlewareUrls())
        hosts << hostOf(url);
    for (const MiddlewareNode &node : manager.middlewareNodesSnapshot())
        hosts << hostOf(node.url);
    // Every text contains the empty string, so one empty host left here would make isMiddlewareUrl
    // true for any error.
    hosts.removeAll(QString());
    return hosts;
}

// Failures of a device the gateway refused and of the account facade are
// the service speaking: their message is shown as it is.
bool isServiceRefusal(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const DeviceGatewayException &) {
        return true;
    } catch (const CoreApiException &) {
        return true;
    } catch (...) {
        return false;
    }
}

struct Rule {
    // Unused slots are null and skipped by the matching loop. Fragments must be lower case,
    // because they are looked up in lower-cased text.
    std::array<const char *, 5> fragments;
    const char *message;
};

// The first rule whose fragment the lower-cased text holds gives the message.
const Rule kNetworkRules[] = {
    {{"tls handshake eof", "unexpectedeof", "unexpected eof", "handshake eof", "connection terminated during handshake"},
     "中间件连接异常：TLS 握手失败，已尝试备用入口"},
    {{"connection reset", "connectionreset", "reset by peer"}, "中间件连接异常：连接被对端重置，已尝试备用入口"},
    {{"timed out", "timeout"}, "中间件连接异常：连接超时，已尝试备用入口"},
    {{"failed host lookup", "dns"}, "中间件连接异常：域名解析失败，已尝试备用入口"},
    {{"http 403"}, "中间件连接异常：服务拒绝访问，请稍后重试"},
    {{"http 5"}, "中间件连接异常：服务暂不可用，已尝试备用入口"},
};

} // namespace

// Numbers follow the count of entries: adding hosts A, B, A gives A "mw#1" and B "mw#2", and the
// repeat leaves A's alias as it was.
void MiddlewareAliases::add(const QString &host)
{
    if (host.isEmpty() || aliasOf(host))
        return;
    m_entries.append({host, QStringLiteral("mw#%1").arg(m_entries.size() + 1)});
}

std::optional<QString> MiddlewareAliases::aliasOf(const QString &host) const
{
    for (const auto &[known, alias] : m_entries) {
        if (known == host)
            return alias;
    }
    return std::nullopt;
}

QString flowErrorText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const EncryptedHttpException &e) {
        return e.message();
    } catch (const DeviceGatewayException &e) {
        return e.message();
    } catch (const CoreApiException &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QString();
    }
}

QString flowErrorTypeName(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        // typeid on the caught reference gives the type that was thrown, not std::exception.
        // __cxa_demangle allocates with malloc, hence std::free as the deleter; if it fails, the
        // mangled name is used.
        int status = 0;
        const std::unique_ptr<char, decltype(&std::free)> demangled(
            abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status), &std::free);
        QString name = status == 0 && demangled ? QString::fromLatin1(demangled.get()) : QString::fromLatin1(typeid(e).name());
        // In "solvane::panel::DeviceKickedException" the last separator is at 14, so the short
        // name starts at 16; a type without a namespace is used whole.
        const qsizetype separator = name.lastIndexOf(QLatin1String("::"));
        return separator < 0 ? name : name.mid(separator + 2);
    } catch (...) {
        return QStringLiteral("UnknownError");
    }
}

MiddlewareAliases middlewareAliases()
{
    MiddlewareAliases aliases;
    aliases.add(hostOf(MiddlewareManager::instance().defaultApiBaseUrl()));
    for (const QString &host : middlewareHosts())
        aliases.add(host);
    return aliases;
}

QString redactUrls(const QString &text, const MiddlewareAliases &aliases)
{
    static const QRegularExpression urlPattern(QStringLiteral("https?://[^\\s)]+"),
                                               QRegularExpression::CaseInsensitiveOption);
    QString redacted;
    qsizetype copied = 0;
    for (const QRegularExpressionMatch &match : urlPattern.globalMatch(text)) {
        redacted += text.mid(copied, match.capturedStart() - copied);
        // Moved past the match before the early continue below; otherwise the unredacted URL would
        // be copied along with the next piece of text.
        copied = match.capturedEnd();
        const QUrl url(match.captured(), QUrl::StrictMode);
        if (!url.isValid() || url.host().isEmpty()) {
            redacted += QStringLiteral("[redacted-url]");
            continue;
        }
        // Only path and query are carried over, so port, user info and fragment vanish. Path "/x"
        // with query "a=1" becomes "mw#1/x?a=1" on the first aliased host and "[redacted]/x?a=1"
        // on an unknown one.
        QString tail = url.path();
        if (url.hasQuery())
            tail += QLatin1Char('?') + url.query();
        if (const std::optional<QString> alias = aliases.aliasOf(url.host()))
            redacted += *alias + tail;
        else
            redacted += tail.isEmpty() ? QStringLiteral("[redacted-url]") : QStringLiteral("[redacted]") + tail;
    }
    redacted += text.mid(copied);
    // Runs after the URL pass, which needs the real hosts for its alias lookup, and catches host
    // names that stand outside a URL.
    for (const auto &[host, alias] : aliases.entries())
        redacted.replace(host, alias);
    // Collapsing whitespace also removes line breaks, which keeps the error text on a single line
    // of the details.
    return redacted.simplified();
}

std::optional<QString> flowErrorEntry(const QString &text, const MiddlewareAliases &aliases)
{
    for (const auto &[host, alias] : aliases.entries()) {
        if (text.contains(host))
            return alias;
    }
    return std::nullopt;
}

bool isMiddlewareUrl(const QString &text)
{
    for (const QString &host : middlewareHosts()) {
        if (text.contains(host))
            return true;
    }
    return false;
}

QString classifyFlowError(std::exception_ptr error, bool prefix, const QString &raw, const QString &redacted)
{
    const QString lower = raw.toLower();
    // Empty means undecided. The network rules come first even for service refusals, and their
    // order matters: "HTTP 502: request timed out" gets the time-out message, because that rule
    // stands before "http 5".
    QString message;
    for (const Rule &rule : kNetworkRules) {
        for (const char *fragment : rule.fragments) {
            if (fragment && lower.contains(QLatin1String(fragment))) {
                message = QString::fromUtf8(rule.message);
                break;
            }
        }
        if (!message.isEmpty())
            break;
    }
    if (message.isEmpty() && isServiceRefusal(error))
        message = redacted.isEmpty() ? QStringLiteral("请求失败，请稍后重试") : redacted;
    // A service refusal already has its message by now, so its text is kept even when it mentions
    // a middleware path or host.
    if (message.isEmpty()
        && (raw.contains(QLatin1String("/api/v2/query")) || raw.contains(QLatin1String("/api/v2/health"))
            || isMiddlewareUrl(raw)))
        message = QStringLiteral("中间件连接异常：请求失败，已尝试备用入口");
    if (message.isEmpty())
        message = redacted.isEmpty() ? QStringLiteral("操作失败，请稍后重试") : redacted;
    return prefix ? QStringLiteral("错误: ") + message : message;
}

FormattedError formatFlowError(std::exception_ptr error, const QString &scene, bool prefix)
{
    const MiddlewareAliases aliases = middlewareAliases();
    const QString raw = flowErrorText(error).trimmed();
    const QString redacted = redactUrls(raw, aliases);
    // Searches the raw text, because redaction has already replaced the host names it looks for.
    const std::optional<QString> entry = flowErrorEntry(raw, aliases);

    QStringList details;
    if (!scene.trimmed().isEmpty())
        details << QStringLiteral("场景: ") + scene.trimmed();
    if (entry)
        details << QStringLiteral("入口: ") + *entry;
    details << QStringLiteral("错误类型: ") + flowErrorTypeName(error);
    details << QStringLiteral("详情: ") + (redacted.isEmpty() ? kUnknownError : redacted);
    return {classifyFlowError(error, prefix, raw, redacted), details.join(QLatin1Char('\n'))};
}

} // namespace solvane::panel
