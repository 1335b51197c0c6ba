/*
 * Derives the storage key from text describing the computer and user. The pass phrase, identity,
 * platform word and home directory are gathered into an ordered list, joined, hashed and then
 * stretched by repeated HMAC. The same path with an operating-system piece, and with the host name
 * as identity, gives the earlier keys. Any change to a piece, its order or the round count yields
 * a different key, and values sealed before no longer open.
 */
#include "security/storage_key.h"

#include "platform/preferences_store.h"
#include "security/crypto_service.h"

#include <QFile>
#include <QSysInfo>

#include <algorithm>

namespace solvane::security {
namespace {

// Part of the hashed text, so changing it changes the derived keys.
constexpr const char *kPlatformWord = "macos";

// One os-release value: unquoted, or in single or double quotes with
// backslash escapes.
QString unquote(QStringView value)
{
    // The size test comes first because a lone quote is its own front and back, and would
    // otherwise be sliced to a negative length.
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front()) {
        QString out;
        const QStringView inner = value.sliced(1, value.size() - 2);
        for (qsizetype i = 0; i < inner.size(); ++i) {
            // Skips the backslash and keeps the character after it, so a\$b becomes a$b. A
            // backslash at the very end has nothing to escape and is kept.
            if (inner[i] == u'\\' && i + 1 < inner.size())
                ++i;
            out.append(inner[i]);
        }
        return out;
    }
    return value.toString();
}

std::optional<QString> readOsRelease(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    // Stands in when the file has no NAME or an empty one: with only VERSION_ID=12 the result is
    // "Linux 12".
    QString name = QStringLiteral("Linux");
    QString version;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        const qsizetype equals = line.indexOf(u'=');
        // indexOf gives -1 without an equals sign and 0 when the key is empty; both lines are
        // skipped.
        if (line.startsWith(u'#') || equals <= 0)
            continue;
        const QStringView key = QStringView(line).first(equals);
        const QString value = unquote(QStringView(line).sliced(equals + 1));
        if (key == u"NAME" && !value.isEmpty())
            name = value;
        else if (key == u"VERSION_ID")
            version = value;
    }
    return version.isEmpty() ? name : name + u' ' + version;
}

QStringList &machineIdPathOverride()
{
    static QStringList paths;
    return paths;
}

QStringList &osReleasePathOverride()
{
    static QStringList paths;
    return paths;
}

bool isMachineId(const QString &text)
{
    // The exact length and the digit test also reject placeholder words and empty files, so such
    // text never becomes part of a key.
    constexpr qsizetype kMachineIdLength = 32;
    const auto isHexDigit = [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    };
    return text.size() == kMachineIdLength && std::all_of(text.begin(), text.end(), isHexDigit);
}

QString hostIdentity() { return QSysInfo::machineHostName(); }

QString computerIdentity()
{
#ifdef Q_OS_LINUX
    // With no usable id the host name below takes over, and a later rename of the host then
    // changes the key.
    if (const auto id = StorageKey::machineId())
        return *id;
#endif
    return hostIdentity();
}

QString homePiece()
{
    // USERPROFILE wins whenever it is set, even if it is empty; HOME is not consulted then.
    return qEnvironmentVariableIsSet("USERPROFILE") ? qEnvironmentVariable("USERPROFILE") : qEnvironmentVariable("HOME");
}

// pass phrase, identity, platform word, [operating system,] home; empty
// pieces left out.
QStringList piecesWith(const QString &passPhrase, const QString &identity, const std::optional<QString> &system)
{
    QStringList pieces{passPhrase};
    // Left out rather than added as an empty string, which would put a double colon in the joined
    // text and give another key.
    if (!identity.isEmpty())
        pieces.append(identity);
    pieces.append(QString::fromLatin1(kPlatformWord));
    if (system)
        pieces.append(*system);
    if (const QString home = homePiece(); !home.isEmpty())
        pieces.append(home);
    return pieces;
}

} // namespace

QString StorageKey::passPhrase()
{
    const auto configured = platform::PreferencesStore::instance().getString(QString::fromLatin1(kPassPhrasePreference));
    if (configured && !configured->isEmpty())
        return *configured;
    return QString::fromLatin1(kDefaultPassPhrase);
}

QStringList StorageKey::machinePieces(const QString &passPhrase)
{
    return piecesWith(passPhrase, computerIdentity(), std::nullopt);
}

QList<QStringList> StorageKey::earlierMachinePieces(const QString &passPhrase)
{
    const std::optional<QString> system = operatingSystemVersion();
    const QStringList current = machinePieces(passPhrase);
    QList<QStringList> earlier;
    for (const QStringList &pieces : {piecesWith(passPhrase, computerIdentity(), system),
                                      piecesWith(passPhrase, hostIdentity(), system)}) {
        // Drops forms that would derive a key already covered. With no system version the first
        // list equals the current one. With no machine id both lists carry the host name, so the
        // second repeats the first.
        if (pieces != current && !earlier.contains(pieces))
            earlier.append(pieces);
    }
    return earlier;
}

QByteArray StorageKey::derive(const QStringList &pieces, const QString &passPhrase)
{
    QByteArray key = CryptoService::sha256Digest(pieces.join(u':').toUtf8());
    // Built once outside the loop, as only the round number in front of it changes.
    const QByteArray suffix = ':' + passPhrase.toUtf8();
    // Each result is the HMAC key of the next round, so the rounds must run in order, from message
    // "0:" plus the pass phrase up to "9999:" plus the same.
    for (int round = 0; round < kIterations; ++round)
        key = CryptoService::hmacSha256(QByteArray::number(round) + suffix, key);
    return key;
}

QByteArray StorageKey::deriveForThisMachine()
{
    // Read once, so that the pieces and the rounds use the same phrase even if the preference
    // changes meanwhile.
    const QString phrase = passPhrase();
    return derive(machinePieces(phrase), phrase);
}

QList<QByteArray> StorageKey::deriveEarlierForThisMachine()
{
    const QString phrase = passPhrase();
    QList<QByteArray> keys;
    for (const QStringList &pieces : earlierMachinePieces(phrase))
        keys.append(derive(pieces, phrase));
    return keys;
}

std::optional<QString> StorageKey::machineId(const QStringList &paths)
{
    for (const QString &path : paths) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // 64 bytes are enough for the 32 digits and a line end, and bound the read whatever the
        // file holds. The id is lowered in case below, so both spellings derive the same key.
        const QString text = QString::fromLatin1(file.read(64)).trimmed();
        if (isMachineId(text))
            return text.toLower();
    }
    return std::nullopt;
}

QStringList StorageKey::machineIdPaths()
{
    // An empty override means the defaults, so a test that wants no id must name a path that does
    // not exist.
    if (!machineIdPathOverride().isEmpty())
        return machineIdPathOverride();
    return {QStringLiteral("/etc/machine-id"), QStringLiteral("/var/lib/dbus/machine-id")};
}

void StorageKey::setMachineIdPaths(const QStringList &paths) { machineIdPathOverride() = paths; }

QStringList StorageKey::osReleasePaths()
{
    if (!osReleasePathOverride().isEmpty())
        return osReleasePathOverride();
    return {QStringLiteral("/etc/os-release"), QStringLiteral("/usr/lib/os-release")};
}

void StorageKey::setOsReleasePaths(const QStringList &paths) { osReleasePathOverride() = paths; }

std::optional<QString> StorageKey::operatingSystemVersion(const QStringList &paths)
{
    // The first file that opens decides, even if it lacks a version; later paths serve only when
    // earlier ones cannot be opened.
    for (const QString &path : paths) {
        if (auto version = readOsRelease(path))
            return version;
    }
    return std::nullopt;
}

} // namespace solvane::security
