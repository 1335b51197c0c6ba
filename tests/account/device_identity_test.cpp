// Device id, device name and fingerprint from fake device facts.
#include "account/device_fingerprint.h"
#include "account/device_identity.h"
#include "account/device_manager.h"
#include "security/crypto_service.h"
#include "security/secure_keys.h"
#include "security/secure_storage.h"
#include "support/fake_device_facts.h"
#include "support/secure_test_env.h"

#include <QNetworkInterface>
#include <QRegularExpression>

namespace solvane::test {
namespace {

using account::DeviceFingerprint;
using account::DeviceIdentity;
using platform::ConnectionType;
namespace keys = security::secure_keys;

// Gives 64 lowercase hex digits. The derivation test builds its expected ids from this digest and
// plain string joins, not from DeviceIdentity, so a change to the id format makes it fail.
QString sha256Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(security::CryptoService::sha256Digest(bytes).toHex());
}

// The version digit must be 4 and the variant digit 8, 9, a or b. Upper case and braces are
// refused, so the default text of a QUuid, which is braced, would not match.
bool isUuidV4(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    return pattern.match(text).hasMatch();
}

// DeviceFingerprint keeps the computer facts it has read and DeviceManager keeps the id, and both
// outlive a fixture, so they are dropped before and after a test. A test sets the fields of facts
// first and computes afterwards.
class DeviceIdentityTest : public SecureEnvironment {
protected:
    void SetUp() override
    {
        SecureEnvironment::SetUp();
        DeviceFingerprint::resetInstance();
        account::DeviceManager::resetInstance();
    }
    void TearDown() override
    {
        // The reverse of SetUp: the singletons go while the secure environment is still in place.
        account::DeviceManager::resetInstance();
        DeviceFingerprint::resetInstance();
        SecureEnvironment::TearDown();
    }

    // Runs the coroutine to its end. storedId() then reads secure storage separately, so a test
    // can compare the id returned with the id kept.
    QString computeId() { return runTask(account::DeviceManager::instance().computeDeviceId()); }
    std::optional<QString> storedId() { return security::readSecure(keys::kDeviceId); }

    FakeDeviceFacts facts;
};

TEST_F(DeviceIdentityTest, StoredIdsAreCleanedAndOnlyAChangedOneIsWrittenBack)
{
    struct Case {
        const char *label;
        QString stored;
        QString expected;
        bool writesBack;
    };
    // The last literal is split after \x01 because a hex escape takes the hex digits that follow:
    // "\x01c" would be the single character 0x1C. Cleaning also works inside the id: the \x01
    // between b and c goes, and "abc" is left.
    const Case cases[] = {
        {"clean id", QStringLiteral("abc"), QStringLiteral("abc"), false},
        {"line break", QStringLiteral("abc\n"), QStringLiteral("abc"), true},
        {"controls and blanks around", QStringLiteral(" \tab\x01" "c\x7f "), QStringLiteral("abc"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // A refused write shows whether the id was written back.
        security::SecureStorage::resetInstance();
        auto &store = FaultyPreferencesStore::install();
        // Goes straight into the preferences, past writeSecure, under the name that
        // readSecure(kDeviceId) looks up.
        store.setValue(QStringLiteral("secure_device_id"), c.stored);
        if (!c.writesBack)
            store.failWritesOf << QStringLiteral("secure_device_id");
        EXPECT_EQ(computeId(), c.expected);
        // Proves the write for the unclean ids: the store was given "abc\n", so reading "abc"
        // means that the cleaned id replaced it.
        EXPECT_EQ(storedId(), c.expected);
        EXPECT_EQ(account::DeviceManager::instance().deviceId(), c.expected);
    }
}

TEST_F(DeviceIdentityTest, AStoredIdOfOnlyControlCharactersIsReplacedByANewOne)
{
    // Cleaning leaves an empty text here, which must count as no id at all and not be used as one.
    security::writeSecure(keys::kDeviceId, QStringLiteral("\x01\x02  \n"));
    facts.identifier = QStringLiteral("X");
    // Without a GUID the hardware hash is made from the OS release, which is "14.2.1" in the fake.
    // The expected id below hashes that text for this reason.
    facts.computer.systemGuid.clear();
    const QString id = computeId();
    EXPECT_EQ(id, DeviceIdentity::deriveDeviceId("X", DeviceFingerprint::hashHardwareId("14.2.1")));
    EXPECT_EQ(storedId(), id);
}

// An id is the first 32 hex digits of SHA-256 over "identifier:hardware hash". With "X" and
// "GUID-0001" the input is "X:" plus the 64 digits of the GUID's hash; with failing computer facts
// it is just "X:". When both identifier and GUID are missing, a random UUID is made, since many
// machines share an OS release.
TEST_F(DeviceIdentityTest, NewIdsAreDerivedFromTheStableIdentifierAndTheSystemGuid)
{
    struct Case {
        const char *label;
        QString identifier;
        QString guid;
        FakeDeviceFacts::Mode computerMode;
        QString expected; // empty: a random UUID
    };
    const QString guidHash = sha256Hex("GUID-0001");
    const QString releaseHash = sha256Hex("14.2.1");
    const Case cases[] = {
        {"identifier and GUID", "X", "GUID-0001", FakeDeviceFacts::Mode::answer,
         sha256Hex(("X:" + guidHash).toUtf8()).left(32)},
        {"identifier, no GUID: the OS release is hashed", "X", "", FakeDeviceFacts::Mode::answer,
         sha256Hex(("X:" + releaseHash).toUtf8()).left(32)},
        {"identifier, computer facts fail", "X", "GUID-0001", FakeDeviceFacts::Mode::fail, sha256Hex("X:").left(32)},
        {"GUID only", "", "GUID-0001", FakeDeviceFacts::Mode::answer, sha256Hex((":" + guidHash).toUtf8()).left(32)},
        {"OS release alone names no machine", "", "", FakeDeviceFacts::Mode::answer, ""},
        {"nothing at all", "", "", FakeDeviceFacts::Mode::fail, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // The id of the case before would otherwise be found in storage and returned again.
        security::deleteSecure(keys::kDeviceId);
        // Computer facts are read once per DeviceFingerprint, so without this the second case
        // would still see the first GUID. The DeviceManager stays, which shows that
        // computeDeviceId() looks at storage again on a new call.
        DeviceFingerprint::resetInstance();
        facts.identifier = c.identifier;
        facts.computer.systemGuid = c.guid;
        facts.computerMode = c.computerMode;
        const QString id = computeId();
        // A random id can be checked by its form only; the comparison with storage below shows
        // that this very id was kept.
        if (c.expected.isEmpty())
            EXPECT_TRUE(isUuidV4(id)) << id.toStdString();
        else
            EXPECT_EQ(id, c.expected);
        EXPECT_EQ(storedId(), id);
    }
}

TEST_F(DeviceIdentityTest, HangingFactsAreGivenUpAfterTheirLimitsOnTheClock)
{
    platform::ManualClock clock;
    platform::Clock::setInstance(&clock);
    // Used as a scope guard: the deleter frees nothing and just uninstalls the clock. It is
    // declared after the clock, so it runs before the clock is destroyed, even when an ASSERT
    // leaves the test early.
    const std::unique_ptr<platform::ManualClock, void (*)(platform::ManualClock *)> uninstall(
        &clock, [](platform::ManualClock *) { platform::Clock::setInstance(nullptr); });
    facts.computerMode = FakeDeviceFacts::Mode::hang;
    facts.identifierMode = FakeDeviceFacts::Mode::hang;

    std::optional<QString> id;
    // The closure outlives the suspended coroutine that reads its captures.
    const auto compute = [&]() -> QCoro::Task<> { id = co_await account::DeviceManager::instance().computeDeviceId(); };
    // A QCoro task starts at once and runs to its first wait, so the limit is already counting
    // when the clock is advanced.
    auto running = compute();
    clock.advance(DeviceIdentity::kPlatformFactLimit - std::chrono::milliseconds(1));
    EXPECT_FALSE(id);
    // One limit after the other: the computer facts, then the identifier.
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(id);
    // The second limit begins when the first one ends, so giving up on both facts takes twice
    // kPlatformFactLimit. One more millisecond would not be enough here.
    clock.advance(DeviceIdentity::kPlatformFactLimit);
    ASSERT_TRUE(id);
    EXPECT_TRUE(isUuidV4(*id)) << id->toStdString();
    EXPECT_EQ(storedId(), *id);
}

TEST_F(DeviceIdentityTest, DeviceNamesNameTheMajorReleaseAndTheComputer)
{
    struct Case {
        const char *label;
        QString computerName;
        QString osRelease;
        QString host;
        bool computerFails;
        bool hostFails;
        QString expected;
    };
    // The release is cut at its first dot, "14.2.1" to "14", and without a release the "macOS"
    // goes too. The host name stands in for a missing computer name, unless it is "localhost".
    const Case cases[] = {
        {"computer name", "Office-Mac", "14.2.1", "office-host", false, false, "Apple macOS 14 Office-Mac"},
        {"host when no computer name", "", "13.0", "office-host", false, false, "Apple macOS 13 office-host"},
        {"localhost is never used", "", "14", "localhost", false, false, "Apple macOS 14"},
        {"no release", "Office-Mac", "", "h", false, false, "Apple Office-Mac"},
        {"facts fail: host fallback", "", "", "office-host", true, false, "Mac office-host"},
        {"facts fail, localhost", "", "", "localhost", true, false, "Mac"},
        {"host fails too", "Office-Mac", "14", "", false, true, "Apple macOS 14 Office-Mac"},
        {"everything fails", "", "", "", true, true, "Mac"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        DeviceFingerprint::resetInstance();
        facts.computer = {c.computerName, c.osRelease, QString()};
        facts.host = c.host;
        facts.computerMode = c.computerFails ? FakeDeviceFacts::Mode::fail : FakeDeviceFacts::Mode::answer;
        facts.failHostName = c.hostFails;
        // One capture per case, so that a fallback line of an earlier case cannot satisfy this
        // one.
        LogCapture log;
        EXPECT_EQ(runTask(account::DeviceManager::instance().getDeviceName()), c.expected);
        // Failing computer facts alone lead to the fallback; a failing host name with good
        // computer facts must not log it.
        EXPECT_EQ(log.contains("[DeviceManager] getDeviceName using fallback: Mac"), c.computerFails);
    }
}

TEST(DeviceFingerprintTest, TimeZonesAreSignedDurations)
{
    // Hours are not padded and the sign covers the whole duration: -34200 s is "-9:30:00.000000",
    // not ten hours less thirty minutes.
    const std::pair<int, const char *> cases[] = {
        {8 * 3600, "8:00:00.000000"},   {-5 * 3600, "-5:00:00.000000"}, {5 * 3600 + 1800, "5:30:00.000000"},
        {0, "0:00:00.000000"},          {-(9 * 3600 + 30 * 60), "-9:30:00.000000"}, {14 * 3600, "14:00:00.000000"},
    };
    for (const auto &[offset, expected] : cases)
        EXPECT_EQ(account::formatUtcOffset(offset), expected) << offset;
}

TEST(DeviceFingerprintTest, NetworkTypesFollowTheirRank)
{
    using Types = QList<ConnectionType>;
    // The rank decides, not the place in the list: vpn wins from second place over wifi, while
    // none wins over wifi from the first. Bluetooth alone is known but has no name of its own,
    // hence "unknown"; an empty list is "none".
    const std::pair<Types, const char *> cases[] = {
        {{ConnectionType::wifi, ConnectionType::vpn}, "vpn"},
        {{ConnectionType::bluetooth}, "unknown"},
        {{ConnectionType::none, ConnectionType::wifi}, "none"},
        {{}, "none"},
        {{ConnectionType::ethernet, ConnectionType::mobile}, "cellular"},
        {{ConnectionType::other, ConnectionType::ethernet}, "ethernet"},
        {{ConnectionType::wifi, ConnectionType::ethernet}, "wifi"},
    };
    for (const auto &[types, expected] : cases)
        EXPECT_EQ(account::networkTypeOf(types), expected) << expected;
}

TEST(DeviceFactsTest, InterfacesAreClassifiedByKindAndName)
{
    using platform::SystemDeviceFacts;
    EXPECT_EQ(SystemDeviceFacts::classifyInterface(QNetworkInterface::Virtual, "tun0"), ConnectionType::vpn);
    EXPECT_EQ(SystemDeviceFacts::classifyInterface(QNetworkInterface::Unknown, "wg0"), ConnectionType::vpn);
    // The name goes before the kind: a tap device reports itself as Ethernet and must still count
    // as a VPN.
    EXPECT_EQ(SystemDeviceFacts::classifyInterface(QNetworkInterface::Ethernet, "tap1"), ConnectionType::vpn);
    EXPECT_EQ(SystemDeviceFacts::classifyInterface(QNetworkInterface::Ppp, "ppp0"), ConnectionType::vpn);
    EXPECT_EQ(SystemDeviceFacts::classifyInterface(QNetworkInterface::Wifi, "wlan0"), ConnectionType::wifi);
    EXPECT_EQ(SystemDeviceFacts::classifyInterface(QNetworkInterface::Ethernet, "eth0"), ConnectionType::ethernet);
    // Loopback gives no type at all, which differs from ConnectionType::none.
    EXPECT_EQ(SystemDeviceFacts::classifyInterface(QNetworkInterface::Loopback, "lo"), std::nullopt);
}

TEST_F(DeviceIdentityTest, FingerprintJsonLeavesOutWhatIsUnknown)
{
    // An empty size means that the screen is unknown, so screen_resolution is missing from the
    // JSON below. The two false flags stay, because false is an answer.
    facts.screen = QSize(0, 0);
    facts.localeCodes = {QStringLiteral("de"), QString()};
    facts.offsetSeconds = -5 * 3600;
    util::Json json = account::fingerprintToJson(runTask(DeviceFingerprint::instance().collectFingerprint()));
    // Comparing the dumped text pins the order of the keys along with their values.
    EXPECT_EQ(json.dump(), util::Json({{"device_hardware_id", util::toStd(sha256Hex("GUID-0001"))},
                                       {"device_os_version", "macOS 14.2.1"},
                                       {"device_timezone", "-5:00:00.000000"},
                                       {"device_language", "de"},
                                       {"is_emulator", false},
                                       {"is_rooted", false}})
                               .dump());

    // Needed for the failing mode to be noticed; the instance would otherwise go on with the facts
    // it has read.
    DeviceFingerprint::resetInstance();
    facts.computerMode = FakeDeviceFacts::Mode::fail;
    facts.failLocale = true;
    facts.screen = QSize(1440, 900);
    json = account::fingerprintToJson(runTask(DeviceFingerprint::instance().collectFingerprint()));
    EXPECT_FALSE(json.contains("device_hardware_id"));
    EXPECT_FALSE(json.contains("device_os_version"));
    EXPECT_EQ(json["device_language"], "en");
    EXPECT_EQ(json["screen_resolution"], "1440x900");
}

TEST_F(DeviceIdentityTest, ComputerFactsAreReadOnceAndNetworkInfoDegrades)
{
    runTask(DeviceFingerprint::instance().collectFingerprint());
    runTask(DeviceFingerprint::instance().collectFingerprint());
    // Two collections on one instance cost one read. Connections are treated differently: they are
    // asked for on both calls below, and a failure gives an empty object instead of the earlier
    // "ethernet" or an exception.
    EXPECT_EQ(facts.computerReads, 1);

    facts.connections = {ConnectionType::ethernet};
    EXPECT_EQ(account::networkInfoToJson(runTask(DeviceFingerprint::instance().getNetworkInfo())).dump(),
              R"({"network_type":"ethernet"})");
    facts.connectionsMode = FakeDeviceFacts::Mode::fail;
    EXPECT_EQ(account::networkInfoToJson(runTask(DeviceFingerprint::instance().getNetworkInfo())).dump(), "{}");
}

} // namespace
} // namespace solvane::test
