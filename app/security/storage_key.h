#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace solvane::security {

// The key that encrypts and authenticates the sensitive values of the secure
// storage. It is bound to this computer and user, so values copied elsewhere
// do not read back.
class StorageKey {
public:
    // Build default of the pass phrase (30 characters). Installations may set
    // their own in the preference kPassPhrasePreference; values written under
    // one pass phrase read only under the same one.
    static constexpr const char *kDefaultPassPhrase = "Solvane.SecureStorage.Key.v1.0";
    static constexpr const char *kPassPhrasePreference = "storage_pass_phrase";
    static constexpr int kIterations = 10'000;

    // The pass phrase in force: the preference when it holds a non-empty text,
    // else the build default.
    static QString passPhrase();

    // The pieces the key is made of, in order: pass phrase, the computer's
    // identity, the platform word, the home directory (the user); a piece
    // that cannot be obtained is left out. None of them changes with an
    // operating-system upgrade. On Linux the identity is the machine id,
    // which stays put while many desktops rename the host with each network;
    // elsewhere, and where no machine id can be read, it is the host name.
    static QStringList machinePieces(const QString &passPhrase);
    // The pieces of earlier versions, newest first, leaving out any that are
    // the current ones: the same with the operating system's name and version
    // before the home directory, then that form with the host name as the
    // identity.
    static QList<QStringList> earlierMachinePieces(const QString &passPhrase);

    // SHA-256 of the pieces joined with ":", then 10,000 rounds of HMAC-SHA-256
    // keyed with the previous result over "<round>:<pass phrase>".
    static QByteArray derive(const QStringList &pieces, const QString &passPhrase);

    // derive(machinePieces(passPhrase()), passPhrase()).
    static QByteArray deriveForThisMachine();
    // The keys earlier versions derived on this computer, newest first.
    static QList<QByteArray> deriveEarlierForThisMachine();

    // The 32 hex digits of the first of paths that holds a machine id; none
    // when no file does (missing, unreadable, empty, "uninitialized").
    static std::optional<QString> machineId(const QStringList &paths = machineIdPaths());
    // systemd's /etc/machine-id, then the D-Bus copy, unless tests set others.
    static QStringList machineIdPaths();
    // An empty list restores the default paths.
    static void setMachineIdPaths(const QStringList &paths);

    // "NAME VERSION_ID" of the first readable os-release file: the piece the
    // earlier keys carried.
    static std::optional<QString> operatingSystemVersion(const QStringList &paths = osReleasePaths());
    // /etc/os-release, then /usr/lib/os-release, unless tests set others.
    static QStringList osReleasePaths();
    // An empty list restores the default paths.
    static void setOsReleasePaths(const QStringList &paths);
};

} // namespace solvane::security
