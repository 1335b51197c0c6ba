/*
 * Runs the tools against loopback servers and a hand-driven clock, so that time limits pass
 * quickly and no outside host is needed. SetUp() installs the clock, dependencies() builds targets
 * that fail at once unless a test serves them, and the lookup sends real DNS packets to the
 * fixture's server. Tests then drive a run with runAdvancing(), or with start() followed by
 * advanceUntil(). Both loops alternate between letting events run and moving the clock, and a
 * limit in real time stops them if nothing ends. Changes to PATH and to the TLS defaults last as
 * long as the object that made them.
 */
#include "tools_test_env.h"

#include "http_test_peer.h"
#include "l10n/app_locale.h"
#include "net/dns_message.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QNetworkDatagram>
#include <QThread>
#include <QUdpSocket>

#include <qcoro/qcorosignal.h>

#include <csignal>

namespace solvane::test {
namespace {

constexpr int kDnsHeaderSize = 12;
constexpr int kNameErrorCode = 3;
constexpr int kTypeA = 1;
constexpr auto kRunLimit = std::chrono::seconds(60);

// DNS numbers are big-endian, so the bytes 0x51 0x50 give 0x5150. The casts to uchar keep bytes
// above 0x7F from turning negative where char is signed.
quint16 readU16(const QByteArray &data, qsizetype at)
{
    return quint16(uchar(data.at(at)) << 8 | uchar(data.at(at + 1)));
}

// The offset after the name that starts at `at` (labels, ending in a zero or a pointer).
qsizetype skipName(const QByteArray &data, qsizetype at)
{
    // Each label is a length byte and that many characters. "example.com" takes 1+7+1+3 bytes and
    // a closing zero, 13 in all. Two set top bits mark a pointer instead, which is two bytes long
    // and ends the name.
    while (at < data.size()) {
        const uchar length = uchar(data.at(at));
        if (length == 0)
            return at + 1;
        if ((length & 0xC0) == 0xC0)
            return at + 2;
        at += 1 + length;
    }
    throw std::runtime_error("truncated DNS name");
}

// Every A record of the reply in order, repeats kept.
QStringList aRecordsOf(const QByteArray &reply)
{
    QStringList addresses;
    const int questions = readU16(reply, 4);
    const int answers = readU16(reply, 6);
    qsizetype at = kDnsHeaderSize;
    // Each question is a name followed by two bytes of type and two of class, hence the 4.
    for (int i = 0; i < questions; ++i)
        at = skipName(reply, at) + 4;
    for (int i = 0; i < answers; ++i) {
        at = skipName(reply, at);
        const int type = readU16(reply, at);
        // After the name come type (2 bytes), class (2), time to live (4) and data length (2). The
        // length is therefore at offset 8, and the data starts at offset 10.
        const int length = readU16(reply, at + 8);
        at += 10;
        if (type == kTypeA && length == 4) {
            addresses << QStringLiteral("%1.%2.%3.%4")
                             .arg(uchar(reply.at(at)))
                             .arg(uchar(reply.at(at + 1)))
                             .arg(uchar(reply.at(at + 2)))
                             .arg(uchar(reply.at(at + 3)));
        }
        // The data is skipped by its stated length for every type, so a record such as a CNAME
        // before an address does not upset the reading.
        at += length;
    }
    return addresses;
}

// Lets pending work run and real time pass a little, so the manual clock never
// outruns loopback traffic.
void settle()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(1);
}

} // namespace

QCoro::Task<QStringList> LoopbackDnsLookup::lookup(QString host)
{
    constexpr quint16 kQueryId = 0x5150;
    QUdpSocket socket;
    socket.bind(QHostAddress::LocalHost, 0);
    socket.writeDatagram(net::buildDnsQuery(host, kQueryId), QHostAddress::LocalHost, m_port);
    for (;;) {
        // One signal can stand for several datagrams. Waiting without this check could hang after
        // a skipped packet while the next one is already queued.
        if (!socket.hasPendingDatagrams())
            co_await qCoro(&socket, &QUdpSocket::readyRead);
        const QByteArray reply = socket.receiveDatagram().data();
        // Packets that are too short or carry another id are dropped and the wait goes on. There
        // is no time limit here, so a silent server keeps the lookup waiting until the caller
        // gives up.
        if (reply.size() < kDnsHeaderSize || readU16(reply, 0) != kQueryId)
            continue;
        // The reply code is the low four bits of the fourth header byte. Other error codes are not
        // singled out and give whatever addresses the reply holds.
        if ((uchar(reply.at(3)) & 0x0F) == kNameErrorCode)
            throw tools::HostLookupError("Host not found");
        co_return aRecordsOf(reply);
    }
}

QList<tools::ConnectionType> ScriptedNetworkProbe::connectionTypes()
{
    if (failOnAsk)
        throw std::runtime_error("interface query refused");
    return types;
}

QList<QHostAddress> ScriptedNetworkProbe::interfaceIPv4Addresses()
{
    if (failOnAsk)
        throw std::runtime_error("interface query refused");
    return addresses;
}

PathOverride::PathOverride(const QStringList &folders)
    : m_saved(qgetenv("PATH"))
{
    // Replaces PATH instead of adding to it, so programs outside these folders are not found by
    // name until the destructor restores the old value.
    qputenv("PATH", folders.join(QLatin1Char(':')).toLocal8Bit());
}

PathOverride::~PathOverride() { qputenv("PATH", m_saved); }

TrustedTestCa::TrustedTestCa()
    : m_saved(QSslConfiguration::defaultConfiguration())
{
    // Works on a copy, so the saved configuration stays as it was and can be put back whole.
    QSslConfiguration trusting = m_saved;
    trusting.addCaCertificates(HttpTestPeer::instance().caFile());
    QSslConfiguration::setDefaultConfiguration(trusting);
}

TrustedTestCa::~TrustedTestCa() { QSslConfiguration::setDefaultConfiguration(m_saved); }

QJsonObject replyDripping(const QString &head, const QString &chunk, double everySeconds, int times)
{
    return {{QStringLiteral("reply"), head},
            {QStringLiteral("drip"), chunk},
            {QStringLiteral("every"), everySeconds},
            {QStringLiteral("times"), times}};
}

QString httpReply(int status, const QByteArray &body, const QString &reason)
{
    // The length counts bytes, and Latin-1 turns each byte into one character, so the two agree
    // for any body.
    return QStringLiteral("HTTP/1.1 %1 %2\r\nContent-Type: text/plain\r\nContent-Length: %3\r\nConnection: close\r\n\r\n")
               .arg(status)
               .arg(reason)
               .arg(body.size())
        + QString::fromLatin1(body);
}

QString screenshotPath(const QString &name)
{
    const QString dir = QStringLiteral(SOLVANE_BINARY_DIR "/screenshots");
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name;
}

// Signal 0 delivers nothing and only checks that the process can be signalled. An ended process
// that its parent has not yet collected still counts as alive.
bool processAlive(qint64 pid) { return ::kill(pid_t(pid), 0) == 0; }

void ToolsTest::SetUp()
{
    IsolatedEnvironment::SetUp();
    l10n::setAppLocale(QLocale(QLocale::English));
    platform::Clock::setInstance(&clock);
}

void ToolsTest::TearDown()
{
    // Runs still going end on their own; their outcome has nowhere to go.
    started.clear();
    // The clock is a member of the fixture, so the global pointer must be cleared before the
    // fixture is destroyed.
    platform::Clock::setInstance(nullptr);
    IsolatedEnvironment::TearDown();
}

tools::ToolDependencies ToolsTest::dependencies()
{
    tools::ToolDependencies dependencies;
    dependencies.targets.diagnosisDomain = QStringLiteral("example.com");
    // Nothing listens on the discard port: whatever a test does not serve fails at once.
    const QString nowhere = QStringLiteral("https://127.0.0.1:9");
    dependencies.targets.publicIpEchoUrl = QUrl(nowhere + QStringLiteral("/"));
    dependencies.targets.speedMeasurementUrl = QUrl(nowhere + QStringLiteral("/__down"));
    dependencies.targets.speedFileUrls = {QUrl(nowhere + QStringLiteral("/100mb.test")),
                                          QUrl(nowhere + QStringLiteral("/files/100Mb.dat"))};
    dependencies.lookup = std::make_shared<LoopbackDnsLookup>(dns.port());
    // The probe is shared and not copied, so a test can change its answers after the dependencies
    // are built.
    dependencies.probe = probe;
    return dependencies;
}

void ToolsTest::runAdvancing(QCoro::Task<> &&task, std::chrono::milliseconds step)
{
    std::exception_ptr error;
    bool done = false;
    // The runner is kept in a variable so that the task lives through the loop. It reports into
    // the two locals above.
    auto runner = detail::capture(std::move(task), error, done);
    QDeadlineTimer deadline(kRunLimit);
    while (!done && !deadline.hasExpired()) {
        settle();
        // The run may have ended while settling, and then the clock must not move any further.
        if (!done)
            clock.advance(step);
    }
    ASSERT_TRUE(done) << "the run did not end";
    // A failure inside the task surfaces in the calling test as if it had been thrown there.
    if (error)
        std::rethrow_exception(error);
}

void ToolsTest::start(QCoro::Task<> &&task) { started.push_back(std::move(task)); }

bool ToolsTest::advanceUntil(const std::function<bool()> &pred, std::chrono::milliseconds step)
{
    QDeadlineTimer deadline(kRunLimit);
    while (!pred() && !deadline.hasExpired()) {
        settle();
        if (!pred())
            clock.advance(step);
    }
    // The condition is evaluated once more for the result, so it must be repeatable and free of
    // side effects.
    return pred();
}

} // namespace solvane::test
