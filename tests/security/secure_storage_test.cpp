#include "support/scoped_env.h"
#include "support/secure_test_env.h"

#include "platform/paths.h"
#include "security/crypto_encoding.h"
#include "security/crypto_service.h"
#include "security/secure_keys.h"
#include "security/secure_storage.h"
#include "security/storage_key.h"

#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QTemporaryDir>

using namespace solvane;
using security::SecureStorage;
namespace keys = security::secure_keys;

namespace {

class SecureStorageTest : public test::SecureEnvironment {
protected:
    SecureStorage &storage() { return SecureStorage::instance(); }
    std::optional<QString> raw(const QString &key) { return preferences().getString("secure_" + key); }
    void setRaw(const QString &key, const QString &text) { preferences().setString("secure_" + key, text); }
};

using test::ScopedEnv;

// Points the machine id at files of a temporary folder for one scope.
class ScopedMachineId {
public:
    ScopedMachineId() { security::StorageKey::setMachineIdPaths({systemdFile(), dbusFile()}); }
    ~ScopedMachineId() { security::StorageKey::setMachineIdPaths({}); }

    QString systemdFile() const { return m_dir.filePath(QStringLiteral("machine-id")); }
    QString dbusFile() const { return m_dir.filePath(QStringLiteral("dbus-machine-id")); }
    // Writes content to path; nullopt removes the file.
    static void put(const QString &path, const std::optional<QByteArray> &content)
    {
        QFile::remove(path);
        if (!content)
            return;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(*content);
    }

private:
    QTemporaryDir m_dir;
};

// Points the os-release files at one of a temporary folder for one scope;
// setVersion stands for an operating-system upgrade.
class ScopedOsRelease {
public:
    explicit ScopedOsRelease(const char *versionId)
    {
        setVersion(versionId);
        security::StorageKey::setOsReleasePaths({file()});
    }
    ~ScopedOsRelease() { security::StorageKey::setOsReleasePaths({}); }

    void setVersion(const char *versionId) const
    {
        QFile release(file());
        ASSERT_TRUE(release.open(QIODevice::WriteOnly | QIODevice::Truncate));
        release.write(QByteArray("PRETTY_NAME=\"Debian GNU/Linux\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"") + versionId
                      + "\"\n");
    }
    QString file() const { return m_dir.filePath(QStringLiteral("os-release")); }

private:
    QTemporaryDir m_dir;
};

constexpr const char *kMachineA = "0123456789abcdef0123456789abcdef";
constexpr const char *kMachineB = "fedcba9876543210fedcba9876543210";

} // namespace

TEST_F(SecureStorageTest, SensitiveValuesAreStoredEncrypted)
{
    const QString token = QStringLiteral("session-令牌-0123456789abcdef0123456789abcdef");
    security::writeSecure(keys::kSessionToken, token);
    const auto stored = raw(keys::kSessionToken);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->startsWith("ENC:"));
    EXPECT_FALSE(stored->contains("session"));
    EXPECT_EQ(security::base64ToBytes(stored->mid(4))->size(), 16 + token.toUtf8().size() + 32);
    EXPECT_EQ(security::readSecure(keys::kSessionToken), token);

    // A fresh IV for every write.
    security::writeSecure(keys::kSessionToken, token);
    EXPECT_NE(raw(keys::kSessionToken), stored);

    // Survives a restart on the same computer.
    restart();
    EXPECT_EQ(security::readSecure(keys::kSessionToken), token);
}

TEST_F(SecureStorageTest, EmptyValueIsFortyEightBytes)
{
    security::writeSecure(keys::kPanelCookie, QString());
    const auto stored = raw(keys::kPanelCookie);
    ASSERT_TRUE(stored && stored->startsWith("ENC:"));
    EXPECT_EQ(security::base64ToBytes(stored->mid(4))->size(), 48);
    EXPECT_EQ(security::readSecure(keys::kPanelCookie), QString());
}

TEST_F(SecureStorageTest, EveryTamperingReadsAsAbsent)
{
    security::writeSecure(keys::kSessionToken, QStringLiteral("a-token-of-forty-bytes-or-so-for-testing"));
    const QByteArray body = *security::base64ToBytes(raw(keys::kSessionToken)->mid(4));
    // Flip one bit in the IV, the ciphertext and the MAC in turn.
    for (const qsizetype at : {qsizetype(0), qsizetype(20), body.size() - 1}) {
        QByteArray damaged = body;
        damaged[at] = char(damaged[at] ^ 0x01);
        setRaw(keys::kSessionToken, "ENC:" + security::bytesToBase64(damaged));
        EXPECT_FALSE(security::readSecure(keys::kSessionToken).has_value()) << at;
    }
    const QString broken[] = {
        "ENC:" + security::bytesToBase64(body.first(47)), // shorter than IV and MAC
        "ENC:" + security::bytesToBase64(body).chopped(1), // not base64 any more
        QStringLiteral("ENC:!!!!"),
        QStringLiteral("ENC:"),
    };
    for (const QString &text : broken) {
        setRaw(keys::kSessionToken, text);
        EXPECT_FALSE(security::readSecure(keys::kSessionToken).has_value()) << text.toStdString();
    }
    // The damaged value stays where it is.
    EXPECT_EQ(raw(keys::kSessionToken), QStringLiteral("ENC:"));
}

TEST_F(SecureStorageTest, ValueFromAnotherComputerReadsAsAbsent)
{
    const QByteArray otherKey = security::StorageKey::derive({"phrase", "other-host", "macos"}, "phrase");
    setRaw(keys::kSessionToken, security::StoredValueCipher(otherKey).encrypt("token"));
    EXPECT_FALSE(security::readSecure(keys::kSessionToken).has_value());
}

TEST_F(SecureStorageTest, NonSensitiveKeysArePlain)
{
    const QString text = QStringLiteral("ENC:looks-encrypted-but-is-not");
    security::writeSecure(keys::kMiddlewareNodes, text);
    EXPECT_EQ(raw(keys::kMiddlewareNodes), text);
    EXPECT_EQ(security::readSecure(keys::kMiddlewareNodes), text);
    security::writeSecure(keys::kAirportConfigTimestamp, QString::number(1700000000123));
    EXPECT_EQ(raw(keys::kAirportConfigTimestamp), QStringLiteral("1700000000123"));
}

TEST_F(SecureStorageTest, SubscriptionUrlIsSensitive)
{
    const QString url = QStringLiteral("tern-v2-raw://vmess://secret-credential");
    security::writeSecure(keys::kSubscriptionUrl, url);
    EXPECT_TRUE(raw(keys::kSubscriptionUrl)->startsWith("ENC:"));
    EXPECT_EQ(security::readSecure(keys::kSubscriptionUrl), url);
}

TEST_F(SecureStorageTest, DeleteAndMissingValues)
{
    EXPECT_FALSE(security::readSecure(keys::kSessionToken).has_value());
    EXPECT_NO_THROW(security::deleteSecure(keys::kSessionToken));
    security::writeSecure(keys::kDeviceId, "device");
    security::deleteSecure(keys::kDeviceId);
    EXPECT_FALSE(raw(keys::kDeviceId).has_value());
    EXPECT_FALSE(security::readSecure(keys::kDeviceId).has_value());
}

TEST_F(SecureStorageTest, JsonValuesMustBeObjects)
{
    security::writeSecureJson(keys::kKeyId, util::Json{{"key_id", "k1"}, {"expires_at", nullptr}});
    EXPECT_TRUE(raw(keys::kKeyId)->startsWith("ENC:"));
    const auto read = security::readSecureJson(keys::kKeyId);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->at("key_id"), "k1");
    EXPECT_TRUE(read->at("expires_at").is_null());

    security::writeSecureJson(keys::kMiddlewareNodes, util::Json::array({"a", "b"}));
    EXPECT_EQ(raw(keys::kMiddlewareNodes), QStringLiteral("[\"a\",\"b\"]"));
    EXPECT_FALSE(security::readSecureJson(keys::kMiddlewareNodes).has_value());
    security::writeSecure(keys::kAirportConfig, "{not json");
    EXPECT_FALSE(security::readSecureJson(keys::kAirportConfig).has_value());
    EXPECT_FALSE(security::readSecureJson(keys::kUserId).has_value());
}

TEST_F(SecureStorageTest, MasterKeyIsBase64OfTheBytes)
{
    const QByteArray key = QByteArray::fromHex("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
    storage().writeMasterKey(key);
    EXPECT_EQ(storage().readSecure(keys::kMasterKey), security::bytesToBase64(key));
    EXPECT_EQ(storage().readMasterKey(), key);
    storage().writeSecure(keys::kMasterKey, "not base64!");
    EXPECT_FALSE(storage().readMasterKey().has_value());
    storage().deleteSecure(keys::kMasterKey);
    EXPECT_FALSE(storage().readMasterKey().has_value());
}

TEST_F(SecureStorageTest, PlainSensitiveValuesAreEncryptedOnceAtStart)
{
    setRaw(keys::kSessionToken, "plain-token");
    setRaw(keys::kApiAuthData, "");
    setRaw(keys::kDeviceId, "device-1");
    // Without the flag the plain value is read as it is until the next start.
    preferences().setBool("secure_encrypted_migration_v1", true);
    EXPECT_EQ(security::readSecure(keys::kSessionToken), QStringLiteral("plain-token"));
    EXPECT_EQ(raw(keys::kSessionToken), QStringLiteral("plain-token"));

    restart();
    preferences().remove("secure_encrypted_migration_v1");
    EXPECT_EQ(security::readSecure(keys::kSessionToken), QStringLiteral("plain-token"));
    EXPECT_TRUE(raw(keys::kSessionToken)->startsWith("ENC:"));
    EXPECT_EQ(raw(keys::kApiAuthData), QString());            // empty values stay
    EXPECT_EQ(raw(keys::kDeviceId), QStringLiteral("device-1")); // not sensitive
    EXPECT_EQ(preferences().getBool("secure_encrypted_migration_v1"), true);

    // Values already encrypted are not encrypted again.
    const auto once = raw(keys::kSessionToken);
    restart();
    preferences().remove("secure_encrypted_migration_v1");
    storage().initSecureStorage();
    EXPECT_EQ(raw(keys::kSessionToken), once);
}

// The start-up reads plain values before its first frame: they need no
// storage key, so its derivation and the one-time passes wait for the first
// sealed value.
TEST_F(SecureStorageTest, PlainAndMissingValuesReadWithoutTheStorageKey)
{
    setRaw(keys::kSessionToken, "plain-token");
    setRaw(keys::kDeviceId, "device-1");
    restart();
    preferences().remove("secure_encrypted_migration_v1");

    EXPECT_EQ(security::readSecure(keys::kDeviceId), QStringLiteral("device-1"));
    EXPECT_FALSE(security::readSecure(keys::kApiToken).has_value());
    EXPECT_FALSE(security::readSecureJson(keys::kAirportConfig).has_value());
    EXPECT_EQ(raw(keys::kSessionToken), QStringLiteral("plain-token"));
    EXPECT_FALSE(preferences().getBool("secure_encrypted_migration_v1").has_value());

    EXPECT_EQ(security::readSecure(keys::kSessionToken), QStringLiteral("plain-token"));
    EXPECT_TRUE(raw(keys::kSessionToken)->startsWith("ENC:"));
    EXPECT_EQ(preferences().getBool("secure_encrypted_migration_v1"), true);
}

TEST_F(SecureStorageTest, MigrationSkipsAValueItCannotRewrite)
{
    auto *store = &test::FaultyPreferencesStore::install();
    store->setString("secure_auth_api_token", "legacy");
    store->setString("secure_auth_panel_cookie", "cookie");
    store->failWritesOf = {"secure_auth_api_token"};

    storage().initSecureStorage();
    EXPECT_EQ(store->getString("secure_auth_api_token"), QStringLiteral("legacy"));
    EXPECT_TRUE(store->getString("secure_auth_panel_cookie")->startsWith("ENC:"));
    EXPECT_EQ(store->getBool("secure_encrypted_migration_v1"), true);
    EXPECT_EQ(storage().readSecure(keys::kApiToken), QStringLiteral("legacy"));
    EXPECT_EQ(storage().readSecure(keys::kPanelCookie), QStringLiteral("cookie"));
}

TEST_F(SecureStorageTest, StoreFailuresReachTheCaller)
{
    auto &faulty = test::FaultyPreferencesStore::install();
    faulty.failWritesOf = {"secure_device_id"};
    faulty.failRemovalsOf = {"secure_user_id"};
    EXPECT_THROW(security::writeSecure(keys::kDeviceId, "d"), platform::PreferencesError);
    EXPECT_THROW(security::deleteSecure(keys::kUserId), platform::PreferencesError);
}

TEST_F(SecureStorageTest, PreferencesFileStaysOwnerOnly)
{
    security::writeSecure(keys::kSessionToken, "token");
    security::deleteSecure(keys::kSessionToken);
    security::writeSecure(keys::kDeviceId, "device");
    const auto permissions = QFileInfo(platform::Paths::preferencesFile()).permissions();
    EXPECT_EQ(permissions, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
}

TEST(StorageKey, MatchesTheReferenceDerivation)
{
    const util::Json &storage = test::cryptoVectors().at("storage");
    ASSERT_FALSE(storage.at("keys").empty());
    for (const auto &v : storage.at("keys")) {
        QStringList pieces;
        for (const auto &piece : v.at("pieces"))
            pieces.append(QString::fromStdString(piece));
        EXPECT_EQ(security::StorageKey::derive(pieces, QString::fromStdString(v.at("pass_phrase"))).toHex(),
                  test::hexField(v, "key_hex").toHex());
    }
}

TEST(StoredValueCipher, MatchesTheReferenceForm)
{
    const util::Json &storage = test::cryptoVectors().at("storage");
    const security::StoredValueCipher cipher(test::hexField(storage.at("keys").at(0), "key_hex"));
    ASSERT_FALSE(storage.at("values").empty());
    for (const auto &v : storage.at("values")) {
        const QString value = QString::fromStdString(v.at("value"));
        const QString stored = QString::fromStdString(v.at("stored"));
        EXPECT_EQ(cipher.decrypt(stored), value);
        EXPECT_EQ(cipher.encryptWithIv(value, test::hexField(v, "iv_hex")), stored);
    }
    // Malformed UTF-8 under a valid MAC is still refused.
    const QByteArray iv(16, 'i');
    const QString sealed = cipher.encryptWithIv(QStringLiteral("x"), iv);
    const QByteArray body = *security::base64ToBytes(sealed.mid(4));
    const QByteArray keyStreamByte = QByteArray(1, char(body[16] ^ 'x'));
    const QByteArray cipherByte(1, char(0xff ^ keyStreamByte[0]));
    const QByteArray mac = security::CryptoService::hmacSha256(iv + cipherByte, test::hexField(storage.at("keys").at(0), "key_hex"));
    EXPECT_FALSE(cipher.decrypt("ENC:" + security::bytesToBase64(iv + cipherByte + mac)).has_value());
}

TEST(StorageKey, BindsToHomeButNotToTheOperatingSystemOrKernel)
{
    const QString phrase = QStringLiteral("phrase");
    const ScopedOsRelease release("12");
    QStringList withHome;
    {
        ScopedEnv userProfile("USERPROFILE", std::nullopt);
        ScopedEnv home("HOME", QByteArray("/home/first"));
        withHome = security::StorageKey::machinePieces(phrase);
        EXPECT_EQ(withHome.first(), phrase);
        EXPECT_EQ(withHome.last(), QStringLiteral("/home/first"));
        EXPECT_TRUE(withHome.contains(QStringLiteral("macos")));
        EXPECT_FALSE(withHome.contains(QSysInfo::kernelVersion()));
        EXPECT_FALSE(withHome.contains(QStringLiteral("Debian GNU/Linux 12")));
        // An upgrade of the operating system keeps the key.
        release.setVersion("13");
        EXPECT_EQ(security::StorageKey::machinePieces(phrase), withHome);
    }
    {
        ScopedEnv userProfile("USERPROFILE", QByteArray("C:\\Users\\first"));
        ScopedEnv home("HOME", QByteArray("/home/first"));
        EXPECT_EQ(security::StorageKey::machinePieces(phrase).last(), QStringLiteral("C:\\Users\\first"));
    }
    {
        ScopedEnv userProfile("USERPROFILE", std::nullopt);
        ScopedEnv home("HOME", QByteArray());
        EXPECT_EQ(security::StorageKey::machinePieces(phrase), withHome.first(withHome.size() - 1));
    }
}

TEST(StorageKey, ReadsNameAndVersionFromOsRelease)
{
    QTemporaryDir dir;
    const auto write = [&](const QString &name, const QByteArray &content) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return file.fileName();
    };
    struct Case {
        QByteArray content;
        const char *expected;
    };
    const Case cases[] = {
        {"PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n"
         "VERSION=\"12 (bookworm)\"\n",
         "Debian GNU/Linux 12"},
        {"NAME='Ubuntu'\nVERSION=\"22.04.3 LTS (Jammy Jellyfish)\"\nVERSION_ID=\"22.04\"\n", "Ubuntu 22.04"},
        {"# rolling release\nNAME=Arch\\ Linux\nID=arch\n", "Arch\\ Linux"},
        {"ID=custom\nVERSION_ID=3\n", "Linux 3"},
        {"NAME=\"Say \\\"hi\\\"\"\n", "Say \"hi\""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(security::StorageKey::operatingSystemVersion({write("os-release", c.content)}),
                  QString::fromUtf8(c.expected));
    const QString fallback = write("fallback", "NAME=Fallback\nVERSION_ID=1\n");
    EXPECT_EQ(security::StorageKey::operatingSystemVersion({dir.filePath("missing"), fallback}),
              QStringLiteral("Fallback 1"));
    EXPECT_FALSE(security::StorageKey::operatingSystemVersion({dir.filePath("missing")}).has_value());
}

TEST(StorageKey, MachineIdStandsInForTheHostNameOnLinux)
{
    const ScopedMachineId machine;
    const ScopedOsRelease release("12");
    const QString host = QSysInfo::machineHostName();
    const QString system = QStringLiteral("Debian GNU/Linux 12");
    struct Case {
        const char *name;
        std::optional<QByteArray> systemd;
        std::optional<QByteArray> dbus;
        std::optional<QString> identity; // none: the host name
    };
    const Case cases[] = {
        {"systemd's file", QByteArray(kMachineA) + '\n', QByteArray(kMachineB) + '\n', QString::fromLatin1(kMachineA)},
        {"upper-case digits", QByteArray(kMachineA).toUpper(), std::nullopt, QString::fromLatin1(kMachineA)},
        {"the D-Bus copy without systemd's", std::nullopt, QByteArray(kMachineB) + '\n', QString::fromLatin1(kMachineB)},
        {"first boot, not yet set", QByteArray("uninitialized\n"), QByteArray(kMachineB), QString::fromLatin1(kMachineB)},
        {"empty file", QByteArray(), std::nullopt, std::nullopt},
        {"no machine id", std::nullopt, std::nullopt, std::nullopt},
    };
    const QString phrase = QStringLiteral("phrase");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScopedMachineId::put(machine.systemdFile(), c.systemd);
        ScopedMachineId::put(machine.dbusFile(), c.dbus);
        const QStringList pieces = security::StorageKey::machinePieces(phrase);
        ASSERT_GE(pieces.size(), 2);
        EXPECT_EQ(pieces[1], c.identity.value_or(host));
        // The earlier forms: the operating system before the home folder,
        // with the machine id (the last version) and with the host name.
        QStringList lastVersion = pieces;
        lastVersion.insert(3, system);
        QList<QStringList> expected{lastVersion};
        if (c.identity && !host.isEmpty()) {
            QStringList hostForm = lastVersion;
            hostForm[1] = host;
            expected.append(hostForm);
        }
        EXPECT_EQ(security::StorageKey::earlierMachinePieces(phrase), expected);
    }
}

// A store sealed by earlier versions opens after the change and still opens
// after the operating system is upgraded (VERSION_ID 12 -> 13).
TEST_F(SecureStorageTest, AStoreSealedTheOldWayOpensAndSurvivesAnOperatingSystemUpgrade)
{
    const ScopedMachineId machine;
    ScopedMachineId::put(machine.systemdFile(), QByteArray(kMachineA) + '\n');
    const QString host = QSysInfo::machineHostName();
    ASSERT_FALSE(host.isEmpty()) << "the test host has no host name";
    const QString home = qEnvironmentVariableIsSet("USERPROFILE") ? qEnvironmentVariable("USERPROFILE") : qEnvironmentVariable("HOME");
    struct Case {
        const char *name;
        QString identity;
    };
    const Case cases[] = {
        {"the last version: machine id and the operating system", QString::fromLatin1(kMachineA)},
        {"the version before: host name and the operating system", host},
    };
    const QList<QLatin1String> sealedKeys{keys::kSessionToken, keys::kMasterKey, keys::kRsaPrivateKey,
                                          keys::kSubscriptionUrl};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedOsRelease release("12");
        preferences().remove(QString(SecureStorage::kStorageKeyMigrationFlag));
        restart();
        const QString phrase = security::StorageKey::passPhrase();
        QStringList oldPieces{phrase, c.identity, QStringLiteral("macos"), QStringLiteral("Debian GNU/Linux 12")};
        if (!home.isEmpty())
            oldPieces.append(home);
        const security::StoredValueCipher old(security::StorageKey::derive(oldPieces, phrase));
        for (const QLatin1String key : sealedKeys)
            setRaw(key, old.encrypt(QStringLiteral("value of ") + key));

        // The first start of the new version reseals everything at once, the
        // values nobody reads at start included.
        storage().initSecureStorage();
        const security::StoredValueCipher current(security::StorageKey::deriveForThisMachine());
        for (const QLatin1String key : sealedKeys) {
            const auto stored = raw(key);
            ASSERT_TRUE(stored);
            EXPECT_EQ(current.decrypt(*stored), QStringLiteral("value of ") + key) << key.data();
            EXPECT_FALSE(old.decrypt(*stored).has_value());
        }
        EXPECT_EQ(preferences().getBool(QString(SecureStorage::kStorageKeyMigrationFlag)), true);

        // The upgrade: the old key cannot be made any more, the values still read.
        release.setVersion("13");
        restart();
        for (const QLatin1String key : sealedKeys)
            EXPECT_EQ(security::readSecure(key), QStringLiteral("value of ") + key) << key.data();
    }
}

TEST_F(SecureStorageTest, AValueSealedTheOldWayAfterTheResealStillMovesOnItsFirstRead)
{
    const ScopedMachineId machine;
    ScopedMachineId::put(machine.systemdFile(), QByteArray(kMachineA) + '\n');
    const ScopedOsRelease release("12");
    restart();
    storage().initSecureStorage(); // the one-time pass is done
    const QString phrase = security::StorageKey::passPhrase();
    const QList<QStringList> earlier = security::StorageKey::earlierMachinePieces(phrase);
    ASSERT_FALSE(earlier.isEmpty());
    const security::StoredValueCipher old(security::StorageKey::derive(earlier.first(), phrase));
    const QString sealedOld = old.encrypt(QStringLiteral("token"));
    // An older version, run again, wrote it.
    setRaw(keys::kSessionToken, sealedOld);

    EXPECT_EQ(security::readSecure(keys::kSessionToken), QStringLiteral("token"));
    const auto moved = raw(keys::kSessionToken);
    ASSERT_TRUE(moved);
    EXPECT_NE(*moved, sealedOld);
    EXPECT_FALSE(old.decrypt(*moved).has_value());
    release.setVersion("13");
    restart();
    EXPECT_EQ(security::readSecure(keys::kSessionToken), QStringLiteral("token"));

    // Another machine id is another computer: the value stays as it is, unread.
    ScopedMachineId::put(machine.systemdFile(), QByteArray(kMachineB));
    preferences().remove(QString(SecureStorage::kStorageKeyMigrationFlag));
    restart();
    EXPECT_FALSE(security::readSecure(keys::kSessionToken).has_value());
    EXPECT_EQ(raw(keys::kSessionToken), moved);
}

TEST_F(SecureStorageTest, PassPhraseComesFromASettingWithTheBuiltInDefault)
{
    EXPECT_EQ(security::StorageKey::passPhrase(), QString::fromLatin1(security::StorageKey::kDefaultPassPhrase));
    EXPECT_EQ(QString::fromLatin1(security::StorageKey::kDefaultPassPhrase).size(), 30);
    security::writeSecure(keys::kSessionToken, "token");

    // Setting the default explicitly changes nothing: the stored data stays readable.
    preferences().setString("storage_pass_phrase", security::StorageKey::kDefaultPassPhrase);
    restart();
    EXPECT_EQ(security::readSecure(keys::kSessionToken), QStringLiteral("token"));

    preferences().setString("storage_pass_phrase", "an installation's own phrase");
    restart();
    EXPECT_EQ(security::StorageKey::passPhrase(), QStringLiteral("an installation's own phrase"));
    EXPECT_FALSE(security::readSecure(keys::kSessionToken).has_value());
    security::writeSecure(keys::kSessionToken, "token 2");
    EXPECT_EQ(security::readSecure(keys::kSessionToken), QStringLiteral("token 2"));

    preferences().setString("storage_pass_phrase", "");
    EXPECT_EQ(security::StorageKey::passPhrase(), QString::fromLatin1(security::StorageKey::kDefaultPassPhrase));
}
