/*
 * Works out the id and the readable name of this computer. computeDeviceId prefers the id in
 * secure storage; without one it hashes the platform's facts, or takes a random UUID, and stores
 * the outcome so that later calls return the same id. Its platform lookups pass through
 * factWithinLimit, so a slow or failing fact becomes an empty input instead of an error.
 * getDeviceName reads the same computer facts but stores nothing.
 */
#include "account/device_identity.h"

#include "account/device_fingerprint.h"
#include "net/http_time_limit.h"
#include "platform/device_facts.h"
#include "security/crypto_service.h"
#include "security/secure_keys.h"
#include "security/secure_storage.h"
#include "util/logger.h"

#include <QStringList>
#include <QUuid>

namespace solvane::account {
namespace {

const QString kDeviceIdentityTag = QStringLiteral("DeviceManager");
const QString kLocalHost = QStringLiteral("localhost");

// The fact, or none when it failed or did not come within the limit.
template<typename T>
QCoro::Task<std::optional<T>> factWithinLimit(QCoro::Task<T> fact)
{
    try {
        // Awaited inside the try, since returning the task unawaited would let its failure slip
        // past the catch.
        co_return co_await net::awaitWithin(std::move(fact), DeviceIdentity::kPlatformFactLimit);
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<QString> stableIdentifier() { co_return co_await platform::DeviceFacts::instance().stableIdentifier(); }

QString usableHostName()
{
    try {
        const QString host = platform::DeviceFacts::instance().hostName();
        // "localhost" tells one machine from another no better than an empty name, so it counts as
        // none.
        return host == kLocalHost ? QString() : host;
    } catch (...) {
        return {};
    }
}

QString storeDeviceId(const QString &deviceId)
{
    security::writeSecure(security::secure_keys::kDeviceId, deviceId);
    return deviceId;
}

} // namespace

QString DeviceIdentity::stripControlChars(const QString &text)
{
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text) {
        // Control characters go before the trim, as they can shield a space: 0x01 followed by "
        // ab" becomes " ab" and then "ab", while trimming first would leave the space in.
        if (c.unicode() > 0x1F && c.unicode() != 0x7F)
            kept.append(c);
    }
    return kept.trimmed();
}

QString DeviceIdentity::deriveDeviceId(const QString &identifier, const QString &hardwareHash)
{
    const QByteArray digest = security::CryptoService::sha256Digest((identifier + QLatin1Char(':') + hardwareHash).toUtf8());
    // The digest is 32 bytes or 64 hex digits, so the cut keeps its first 16 bytes.
    return QString::fromLatin1(digest.toHex()).left(kDerivedIdLength);
}

QCoro::Task<QString> DeviceIdentity::computeDeviceId()
{
    const std::optional<QString> stored = security::readSecure(security::secure_keys::kDeviceId);
    if (stored && !stored->isEmpty()) {
        const QString cleaned = stripControlChars(*stored);
        // An id that cleans to nothing would leave the computer without a
        // session key for good: it counts as absent and a new one is made.
        if (!cleaned.isEmpty()) {
            if (cleaned != *stored)
                storeDeviceId(cleaned);
            co_return cleaned;
        }
    }

    DeviceFingerprint &fingerprint = DeviceFingerprint::instance();
    const std::optional<platform::ComputerInfo> computer = co_await factWithinLimit(fingerprint.computerInfo());
    // With no computer facts the hash is empty and the text to be digested is "<identifier>:".
    const QString hardwareHash = computer ? DeviceFingerprint::hashHardwareId(DeviceFingerprint::hardwareIdSource(*computer))
                                          : QString();
    // The facts are awaited one after the other, each with its own limit, so making an id can take
    // about 10 seconds at two limits of 5.
    const QString identifier = (co_await factWithinLimit(stableIdentifier())).value_or(QString());

    // The OS release alone is the same on every machine of a release, so it
    // never makes an id by itself.
    const bool guidKnown = computer && !computer->systemGuid.isEmpty();
    // Either fact is enough to derive an id: a known GUID with an empty identifier digests
    // ":<hash>". The random UUID can't be worked out again, so it lasts only because it is stored
    // below.
    const QString deviceId = identifier.isEmpty() && !guidKnown ? QUuid::createUuid().toString(QUuid::WithoutBraces)
                                                                 : deriveDeviceId(identifier, hardwareHash);
    co_return storeDeviceId(stripControlChars(deviceId));
}

QCoro::Task<QString> DeviceIdentity::getDeviceName()
{
    const QString host = usableHostName();
    try {
        const platform::ComputerInfo computer = co_await DeviceFingerprint::instance().computerInfo();
        QStringList parts{QStringLiteral("Apple")};
        // Only the major version is kept: release "14.5" and computer name "Studio" give "Apple
        // macOS 14 Studio".
        if (!computer.osRelease.isEmpty())
            parts << QStringLiteral("macOS ") + computer.osRelease.section(QLatin1Char('.'), 0, 0);
        if (!computer.computerName.isEmpty())
            parts << computer.computerName;
        else if (!host.isEmpty())
            parts << host;
        co_return parts.join(QLatin1Char(' '));
    } catch (const std::exception &error) {
        util::logLine(kDeviceIdentityTag, QStringLiteral("getDeviceName exception: ") + QString::fromUtf8(error.what()));
    } catch (...) {
        util::logLine(kDeviceIdentityTag, QStringLiteral("getDeviceName exception: unknown error"));
    }
    util::logLine(kDeviceIdentityTag, QStringLiteral("getDeviceName using fallback: Mac"));
    const QString again = usableHostName();
    co_return again.isEmpty() ? QStringLiteral("Mac") : QStringLiteral("Mac ") + again;
}

} // namespace solvane::account
