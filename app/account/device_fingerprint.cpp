/*
 * Collects facts about this computer and writes them as JSON for the device registration and the
 * heartbeat. The collecting methods ask one getter per fact, and each getter catches platform
 * failures itself, so one unreadable fact does not spoil the rest. The id and the system version
 * share a cached copy of the computer information, held by the process-wide instance until it is
 * reset.
 */
#include "account/device_fingerprint.h"

#include "security/crypto_service.h"

#include <QSize>

namespace solvane::account {
namespace {

constexpr int kSecondsPerHour = 3600;
constexpr int kSecondsPerMinute = 60;

std::unique_ptr<DeviceFingerprint> &fingerprintSlot()
{
    static std::unique_ptr<DeviceFingerprint> fingerprint;
    return fingerprint;
}

// Unknown and empty are treated alike: the key is left out and not sent as null or "".
void addWhenNonEmpty(util::Json &json, const char *key, const std::optional<QString> &value)
{
    if (value && !value->isEmpty())
        json[key] = util::toStd(*value);
}

} // namespace

util::Json fingerprintToJson(const DeviceFingerprintInfo &info)
{
    util::Json json = util::Json::object();
    addWhenNonEmpty(json, "device_hardware_id", info.hardwareId);
    addWhenNonEmpty(json, "device_os_version", info.osVersion);
    json["device_timezone"] = util::toStd(info.timezone);
    json["device_language"] = util::toStd(info.language);
    addWhenNonEmpty(json, "screen_resolution", info.screenResolution);
    json["is_emulator"] = info.isEmulator;
    json["is_rooted"] = info.isRooted;
    return json;
}

util::Json networkInfoToJson(const NetworkInfo &info)
{
    util::Json json = util::Json::object();
    addWhenNonEmpty(json, "network_type", info.networkType);
    addWhenNonEmpty(json, "ip_address", info.ipAddress);
    return json;
}

QString formatUtcOffset(int offsetSeconds)
{
    // The sign is taken off first, because C++ division and remainder would carry it into each
    // part. An offset of -12600 has the magnitude 12600, which is 3 hours and 30 minutes, giving
    // "-3:30:00.000000"; hours are not padded.
    const int magnitude = offsetSeconds < 0 ? -offsetSeconds : offsetSeconds;
    return QStringLiteral("%1%2:%3:%4.000000")
        .arg(offsetSeconds < 0 ? QStringLiteral("-") : QString())
        .arg(magnitude / kSecondsPerHour)
        .arg(magnitude % kSecondsPerHour / kSecondsPerMinute, 2, 10, QLatin1Char('0'))
        .arg(magnitude % kSecondsPerMinute, 2, 10, QLatin1Char('0'));
}

QString networkTypeOf(const QList<platform::ConnectionType> &types)
{
    using platform::ConnectionType;
    // A none entry wins even when other types are listed beside it.
    if (types.isEmpty() || types.contains(ConnectionType::none))
        return QStringLiteral("none");
    // The order of this table is the ranking, since the first type found is returned: wifi
    // together with vpn gives "vpn".
    const std::pair<ConnectionType, const char *> ranked[] = {
        {ConnectionType::vpn, "vpn"},
        {ConnectionType::wifi, "wifi"},
        {ConnectionType::mobile, "cellular"},
        {ConnectionType::ethernet, "ethernet"},
    };
    for (const auto &[type, name] : ranked) {
        if (types.contains(type))
            return QString::fromLatin1(name);
    }
    return QStringLiteral("unknown");
}

DeviceFingerprint &DeviceFingerprint::instance()
{
    if (!fingerprintSlot())
        fingerprintSlot() = std::make_unique<DeviceFingerprint>();
    return *fingerprintSlot();
}

void DeviceFingerprint::resetInstance() { fingerprintSlot().reset(); }

QCoro::Task<platform::ComputerInfo> DeviceFingerprint::computerInfo()
{
    // Stored only after a successful read, so a failure is not remembered and the next call asks
    // the platform again. Calls that overlap during the await each do their own read.
    if (!m_computerInfo) {
        platform::ComputerInfo info = co_await platform::DeviceFacts::instance().computerInfo();
        m_computerInfo = std::move(info);
    }
    // A copy: the task's promise moves from a non-const value it is given.
    co_return platform::ComputerInfo(*m_computerInfo);
}

QString DeviceFingerprint::hardwareIdSource(const platform::ComputerInfo &info)
{
    // The choice feeds the hardware id, so changing it would give computers a different id. The OS
    // release is a weaker source: it is shared by computers on the same release and changes with
    // an update.
    return info.systemGuid.isEmpty() ? info.osRelease : info.systemGuid;
}

QString DeviceFingerprint::hashHardwareId(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    // Only the low byte of each UTF-16 unit is kept: U+0041 gives 0x41 and U+4E2D gives 0x2D.
    // Encoding the text as UTF-8 instead would change the hash of any text beyond ASCII.
    for (const QChar unit : text)
        bytes.append(char(unit.unicode() & 0xFF));
    try {
        return QString::fromLatin1(security::CryptoService::sha256Digest(bytes).toHex());
    } catch (...) {
        return {};
    }
}

QCoro::Task<std::optional<platform::ComputerInfo>> DeviceFingerprint::readableComputerInfo()
{
    try {
        // The co_await has to stand inside the try block, since the task throws when awaited;
        // returning the task itself would let the exception pass by.
        co_return co_await computerInfo();
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<QString>> DeviceFingerprint::getHardwareId()
{
    const std::optional<platform::ComputerInfo> info = co_await readableComputerInfo();
    if (!info)
        co_return std::nullopt;
    // If hashing fails this is an empty text, not none; fingerprintToJson leaves both out.
    co_return hashHardwareId(hardwareIdSource(*info));
}

QCoro::Task<std::optional<QString>> DeviceFingerprint::getOsVersion()
{
    const std::optional<platform::ComputerInfo> info = co_await readableComputerInfo();
    if (!info)
        co_return std::nullopt;
    co_return QStringLiteral("macOS ") + info->osRelease;
}

QString DeviceFingerprint::getTimezone()
{
    try {
        return formatUtcOffset(platform::DeviceFacts::instance().utcOffsetSeconds());
    } catch (...) {
        // An unreadable offset is reported as UTC, "0:00:00.000000".
        return formatUtcOffset(0);
    }
}

QString DeviceFingerprint::getLanguage()
{
    try {
        const platform::LocaleCodes codes = platform::DeviceFacts::instance().locale();
        // Without a language the country is ignored too. Otherwise "zh" and "CN" give "zh_CN", and
        // "zh" alone stays "zh".
        if (codes.language.isEmpty())
            return QStringLiteral("en");
        return codes.country.isEmpty() ? codes.language : codes.language + QLatin1Char('_') + codes.country;
    } catch (...) {
        return QStringLiteral("en");
    }
}

std::optional<QString> DeviceFingerprint::getScreenResolution()
{
    try {
        const QSize pixels = platform::DeviceFacts::instance().screenPixels();
        // A size with a zero or negative side counts as unknown, so no text such as "0x0" is sent.
        if (pixels.width() <= 0 || pixels.height() <= 0)
            return std::nullopt;
        return QStringLiteral("%1x%2").arg(pixels.width()).arg(pixels.height());
    } catch (...) {
        return std::nullopt;
    }
}

QCoro::Task<std::optional<QString>> DeviceFingerprint::getNetworkType()
{
    try {
        co_return networkTypeOf(co_await platform::DeviceFacts::instance().connectionTypes());
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<DeviceFingerprintInfo> DeviceFingerprint::collectFingerprint()
{
    DeviceFingerprintInfo info;
    // The first await normally fills the cached computer information and the second reuses it. If
    // the first read failed, getOsVersion tries once more, so the version can be present while the
    // id is missing.
    info.hardwareId = co_await getHardwareId();
    info.osVersion = co_await getOsVersion();
    info.timezone = getTimezone();
    info.language = getLanguage();
    info.screenResolution = getScreenResolution();
    info.isEmulator = isEmulator();
    info.isRooted = isRooted();
    co_return info;
}

QCoro::Task<NetworkInfo> DeviceFingerprint::getNetworkInfo()
{
    NetworkInfo info;
    info.networkType = co_await getNetworkType();
    info.ipAddress = getIpAddress();
    co_return info;
}

} // namespace solvane::account
