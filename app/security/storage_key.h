#pragma once

#include <QByteArray>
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
    // identity, the platform word, the operating system's name and version,
    // the home directory; a piece that cannot be obtained is left out. On
    // Linux the identity is the machine id, which stays put while many
    // desktops rename the host with each network; elsewhere, and where no
    // machine id can be read, it is the host name.
    static QStringList machinePieces(const QString &passPhrase);
    // The pieces of earlier versions, with the host name as the identity; none
    // when they are the pieces of machinePieces.
    static std::optional<QStringList> earlierMachinePieces(const QString &passPhrase);

    // SHA-256 of the pieces joined with ":", then 10,000 rounds of HMAC-SHA-256
    // keyed with the previous result over "<round>:<pass phrase>".
    static QByteArray derive(const QStringList &pieces, const QString &passPhrase);

    // derive(machinePieces(passPhrase()), passPhrase()).
    static QByteArray deriveForThisMachine();
    // The key earlier versions derived on this computer; none when it is the
    // current one.
    static std::optional<QByteArray> deriveEarlierForThisMachine();

    // The 32 hex digits of the first of paths that holds a machine id; none
    // when no file does (missing, unreadable, empty, "uninitialized").
    static std::optional<QString> machineId(const QStringList &paths = machineIdPaths());
    // systemd's /etc/machine-id, then the D-Bus copy, unless tests set others.
    static QStringList machineIdPaths();
    // An empty list restores the default paths.
    static void setMachineIdPaths(const QStringList &paths);

    // "NAME VERSION_ID" of the first readable os-release file, not the kernel
    // version, so the key survives kernel updates.
    static std::optional<QString> operatingSystemVersion(
        const QStringList &osReleasePaths = {QStringLiteral("/etc/os-release"),
                                             QStringLiteral("/usr/lib/os-release")});
};

} // namespace solvane::security
