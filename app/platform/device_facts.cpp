/*
 * Collects facts about the computer from Qt's system queries and two small system files, behind a
 * process-wide instance that can be replaced. A fact that cannot be read comes back empty instead
 * of raising an error here, so callers must expect empty values. The coroutines never suspend:
 * their work is done on the calling thread by the time they return a value. The network query
 * passes each running interface through classifyInterface(), which needs no live interface and can
 * be called alone.
 */
#include "platform/device_facts.h"

#include <QDateTime>
#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <QNetworkInterface>
#include <QScreen>
#include <QSysInfo>

#include <array>

namespace solvane::platform {
namespace {

// Readable by every user on some systems, by root only on most.
const char *kDmiProductUuid = "/sys/class/dmi/id/product_uuid";
// systemd keeps the owner's chosen name here; the host name is the fallback.
const char *kMachineInfo = "/etc/machine-info";

DeviceFacts *&installedFacts()
{
    static DeviceFacts *facts = nullptr;
    return facts;
}

QString firstLineOf(const char *path)
{
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // One line is enough for a file that holds a single value; trimming drops its line end.
    return QString::fromUtf8(file.readLine()).trimmed();
}

QString prettyHostName()
{
    QFile file(QString::fromLatin1(kMachineInfo));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString prefix = QStringLiteral("PRETTY_HOSTNAME=");
    for (const QByteArray &raw : file.readAll().split('\n')) {
        QString line = QString::fromUtf8(raw).trimmed();
        if (!line.startsWith(prefix))
            continue;
        line = line.mid(prefix.size());
        // Takes off one pair of double quotes: "Desk" with its quotes has 6 characters, and mid(1,
        // 4) leaves Desk. The size check keeps a lone quote from counting as both ends.
        if (line.size() >= 2 && line.startsWith(QLatin1Char('"')) && line.endsWith(QLatin1Char('"')))
            line = line.mid(1, line.size() - 2);
        return line;
    }
    return {};
}

} // namespace

DeviceFacts &DeviceFacts::instance()
{
    static SystemDeviceFacts system;
    return installedFacts() ? *installedFacts() : system;
}

void DeviceFacts::setInstance(DeviceFacts *facts) { installedFacts() = facts; }

QCoro::Task<ComputerInfo> SystemDeviceFacts::computerInfo()
{
    ComputerInfo info;
    // Stays empty when no pretty name is set; hostName() is a separate query that is not consulted
    // here.
    info.computerName = prettyHostName();
    // productVersion reads VERSION_ID of os-release; "unknown" when there is none.
    const QString release = QSysInfo::productVersion();
    info.osRelease = release == QLatin1String("unknown") ? QString() : release;
    info.systemGuid = firstLineOf(kDmiProductUuid);
    co_return info;
}

QString SystemDeviceFacts::hostName() { return QSysInfo::machineHostName(); }

QCoro::Task<QString> SystemDeviceFacts::stableIdentifier()
{
    co_return QString::fromLatin1(QSysInfo::machineUniqueId()).trimmed();
}

std::optional<ConnectionType> SystemDeviceFacts::classifyInterface(int qtType, const QString &name)
{
    // The name is judged before the Qt type, so "wg0" or "TUN1" is a VPN whatever type Qt reports
    // for it.
    static constexpr std::array kVpnPrefixes{"tun", "wg", "tap", "ppp", "utun", "ipsec"};
    const QString lower = name.toLower();
    for (const char *prefix : kVpnPrefixes) {
        if (lower.startsWith(QLatin1String(prefix)))
            return ConnectionType::vpn;
    }
    if (lower.startsWith(QLatin1String("bnep")))
        return ConnectionType::bluetooth;
    switch (QNetworkInterface::InterfaceType(qtType)) {
    case QNetworkInterface::Loopback:
        // No value makes connectionTypes() leave the interface out, unlike the default case, which
        // reports it as other.
        return std::nullopt;
    case QNetworkInterface::Ppp:
        return ConnectionType::vpn;
    case QNetworkInterface::Wifi:
        return ConnectionType::wifi;
    case QNetworkInterface::Ethernet:
        return ConnectionType::ethernet;
    case QNetworkInterface::Phonet:
    case QNetworkInterface::Ieee80216:
        return ConnectionType::mobile;
    default:
        return ConnectionType::other;
    }
}

QCoro::Task<QList<ConnectionType>> SystemDeviceFacts::connectionTypes()
{
    QList<ConnectionType> types;
    for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces()) {
        const auto flags = interface.flags();
        // Up means enabled by configuration, running means that it has its resources, such as a
        // plugged cable; both are required.
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning))
            continue;
        const auto type = classifyInterface(int(interface.type()), interface.name());
        // Each kind is listed once, in the order first seen: two Ethernet cards and one Wi-Fi card
        // give ethernet and wifi.
        if (type && !types.contains(*type))
            types.append(*type);
    }
    co_return types;
}

LocaleCodes SystemDeviceFacts::locale()
{
    const QLocale system = QLocale::system();
    // The C locale names no real language or country, so both codes stay empty.
    if (system.language() == QLocale::C)
        return {};
    LocaleCodes codes;
    codes.language = QLocale::languageToCode(system.language());
    if (system.territory() != QLocale::AnyTerritory)
        codes.country = QLocale::territoryToCode(system.territory());
    return codes;
}

int SystemDeviceFacts::utcOffsetSeconds() { return QDateTime::currentDateTime().offsetFromUtc(); }

QSize SystemDeviceFacts::screenPixels()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    // QScreen reports device-independent pixels. A size of 1280x720 at a ratio of 1.5 gives
    // 1920x1080; QSizeF holds fractions until the final rounding.
    return (QSizeF(screen->size()) * screen->devicePixelRatio()).toSize();
}

} // namespace solvane::platform
