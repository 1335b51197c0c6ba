#pragma once

#include "net/http_result.h"
#include "util/json.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <stdexcept>

namespace solvane::account {

enum class DesktopQrLoginStatusKind { pending, confirmed, expired, notFound };

// "DesktopQrLoginStatusKind." followed by the value's name.
QString desktopQrStatusKindText(DesktopQrLoginStatusKind kind);

// One QR code: the login session opened at a middleware node. Every status
// request of the session goes to the node that opened it.
struct DesktopQrSession {
    QString sid;
    QString qrContent;
    QString airportId;
    QString baseUrl;
    qint64 expiresInSeconds = 180;
};

// One status reply; the token and the user map come only with `confirmed`.
struct DesktopQrStatus {
    DesktopQrLoginStatusKind kind = DesktopQrLoginStatusKind::pending;
    QString sessionToken;
    util::Json userInfo = util::Json::object();
};

// A failure whose text is shown to the user as it stands.
class DesktopQrLoginError : public std::runtime_error {
public:
    explicit DesktopQrLoginError(const QString &message)
        : std::runtime_error(message.toStdString())
    {
    }
    QString message() const { return QString::fromUtf8(what()); }
};

// Where the QR login takes the device's identity and the node it talks to.
struct DesktopQrSources {
    std::function<QCoro::Task<QString>()> deviceId;
    std::function<QCoro::Task<QString>()> deviceName;
    std::function<QString()> baseUrl;

    // The process-wide DeviceManager and the current middleware node.
    static DesktopQrSources processWide();
};

// The desktop side of the QR login: plain HTTP (no encrypted query) to the
// current middleware node. Every failure is a DesktopQrLoginError.
class DesktopQrLoginApi {
public:
    static constexpr qint64 kDefaultExpiresInSeconds = 180;
    static constexpr const char *kInitPath = "/api/v2/qr-login/desktop-init";
    static constexpr const char *kStatusPath = "/api/v2/qr-login/desktop-status/";
    static constexpr const char *kPlatform = "macos";
    static constexpr const char *kFallbackDeviceName = "Mac";

    explicit DesktopQrLoginApi(DesktopQrSources sources = DesktopQrSources::processWide());

    QCoro::Task<DesktopQrSession> initDesktopQr(QString airportId);
    QCoro::Task<util::Json> postDesktopInit(QString baseUrl, QString airportId, QString deviceId, QString deviceName,
                                            QString platform);
    QCoro::Task<DesktopQrStatus> queryDesktopQrStatus(DesktopQrSession session);
    QCoro::Task<util::Json> getDesktopStatus(QString sid, QString baseUrl);

    // The node's URL, trimmed. A status reply carries a session token, so
    // only an https node (http on loopback) counts as configured.
    QString requireMiddlewareBase() const;

private:
    DesktopQrSources m_sources;
};

// The status URL of a session. The sid goes in as one percent-encoded path
// segment: a "/", "?" or "#" from a reply must not send the poll elsewhere.
QString desktopQrStatusUrl(const QString &baseUrl, const QString &sid);

// A 2xx reply whose body is a JSON object; a non-zero numeric `code` is an
// error; the result is `data` when that is an object, else the whole object.
// statusFailure: the message for a status outside 200 to 299.
util::Json unwrapQrResponse(const net::HttpResult &result, const QString &statusFailure);

// Turns any failure of a QR request into the message shown under the code.
DesktopQrLoginError describeQrError(std::exception_ptr error, const QString &prefix);

} // namespace solvane::account
