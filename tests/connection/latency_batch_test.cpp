// Latency batches over the stand-in core on loopback, the displayed latency
// and the choice of the best node.

#include "connection/displayed_latency.h"
#include "connection/latency_nodes.h"
#include "connection/latency_test.h"
#include "engine/core_library_locator.h"
#include "engine/rust_ffi_bindings.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <set>
#include <string>

namespace solvane::connection {
namespace {

using engine::NodeList;
using engine::ProxyNode;
using test::loopbackNode;
using test::unbuildableNode;

// The fixture, the test's own library handle and the check of mapped files all use this one path,
// so they speak of the same file.
QString variantPath() { return test::hooksLibraryPath(); }

// Canonical paths of the stand-in builds mapped into this process.
std::set<std::string> mappedCoreLibraries()
{
    // A library is mapped in several segments and so takes several lines in the maps file; the set
    // reduces them to one path.
    std::set<std::string> paths;
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        // The address, permission, offset, device and inode fields before the path contain no
        // slash, so the first slash starts the path.
        const auto slash = line.find('/');
        if (slash != std::string::npos && line.find("libvexcore") != std::string::npos)
            paths.insert(QFileInfo(QString::fromStdString(line.substr(slash))).canonicalFilePath().toStdString());
    }
    return paths;
}

// Each test gets bindings that have already loaded the hooks build, and a listener of its own for
// the core's probe to reach.
class LatencyBatch : public test::IsolatedEnvironment {
protected:
    void SetUp() override
    {
        IsolatedEnvironment::SetUp();
        ASSERT_TRUE(m_bindings.initializeFrom(variantPath()));
    }

    // The batch's answers by node index, in the order they arrived.
    std::vector<std::pair<qsizetype, int>> runBatch(LatencyTest &latency, const NodeList &nodes)
    {
        std::vector<std::pair<qsizetype, int>> answers;
        // The callback writes to a local by reference. That is sound because runTask returns only
        // when the batch has ended.
        test::runTask(latency.batchLatencyTest(nodes, [&](qsizetype index, int ms) { answers.emplace_back(index, ms); }));
        return answers;
    }

    engine::RustFfiBindings m_bindings{engine::CoreLibraryLocations{}};
    test::LoopbackHttpServer m_listener;
};

// Working nodes stand first and last with two kinds of failure between them, so the test also
// shows that a failed node does not end the batch for those after it.
TEST_F(LatencyBatch, ListenerIsMeasuredWhileClosedPortAndUnbuildableNodeFail)
{
    LatencyTest latency(m_bindings);
    const std::uint16_t closed = test::unusedLoopbackPort();
    const NodeList nodes{loopbackNode("Open", test::liveNodePort(m_listener.port())), loopbackNode("Closed", closed),
                         unbuildableNode("Broken", test::liveNodePort(m_listener.port())), loopbackNode("Open 2", test::liveNodePort(m_listener.port()))};
    test::LogCapture log;
    const auto answers = runBatch(latency, nodes);

    ASSERT_EQ(answers.size(), 4u);
    // The answers come in list order, whatever each node's result was.
    for (qsizetype i = 0; i < 4; ++i)
        EXPECT_EQ(answers[i].first, i);
    EXPECT_GE(answers[0].second, 0);
    EXPECT_EQ(answers[1].second, LatencyTest::kFailedLatency);
    EXPECT_EQ(answers[2].second, LatencyTest::kFailedLatency);
    EXPECT_GE(answers[3].second, 0);
    // A loopback answer may take 0 ms, and the displayed value is still at least 1.
    EXPECT_GE(scaledLatency(answers[0].second, 1.0), 1);
    EXPECT_TRUE(latency.isFfiReady());
    EXPECT_TRUE(log.contains("[LatencyTest] Rust FFI initialized for latency testing"));
    EXPECT_TRUE(log.contains("[LatencyTest] Starting batch test for 4 nodes via Rust core"));
    // The log counts from 1, so the node at index 1 appears as 2 of 4.
    EXPECT_TRUE(log.contains("[LatencyTest] [2/4] Closed: failed"));
    EXPECT_TRUE(log.contains("[LatencyTest] [3/4] Broken: failed"));
    EXPECT_TRUE(log.contains(QStringLiteral("[LatencyTest] [4/4] Open 2: %1ms").arg(answers[3].second)));
    EXPECT_TRUE(log.contains("[LatencyTest] Batch test completed. Tested 4 nodes"));
}

TEST_F(LatencyBatch, WorkerPingsThroughTheLibraryTheBindingsLoadedAndMapsNoOther)
{
    LatencyTest latency(m_bindings);
    // Opening the library here gives access to its ping counter. It happens before the snapshot
    // below, so this handle cannot show up as a new mapping.
    const test::VexcoreLibrary variant(variantPath().toStdString());
    const auto pingCount = variant.symbol<std::int64_t (*)()>("vex_test_ping_count");
    // The counter may already hold pings from earlier tests in this process, so only the
    // difference is compared.
    const std::int64_t pingsBefore = pingCount();
    const std::set<std::string> mappedBefore = mappedCoreLibraries();
    const std::string variantFile = QFileInfo(variantPath()).canonicalFilePath().toStdString();
    // Without this check, two snapshots that both missed the library would be equal and prove
    // nothing.
    ASSERT_TRUE(mappedBefore.count(variantFile));

    const auto answers = runBatch(latency, {loopbackNode("A", test::liveNodePort(m_listener.port())), loopbackNode("B", test::liveNodePort(m_listener.port()))});

    ASSERT_EQ(answers.size(), 2u);
    EXPECT_GE(answers[0].second, 0);
    EXPECT_GE(answers[1].second, 0);
    // Two nodes make two pings, counted in the very library the bindings loaded. A worker that
    // used another copy would leave this counter behind.
    EXPECT_EQ(pingCount() - pingsBefore, 2);
    EXPECT_EQ(mappedCoreLibraries(), mappedBefore);
}

TEST_F(LatencyBatch, CoreThatIsNotReadyFailsTheTestAndChangesNoNode)
{
    struct Case {
        const char *label;
        bool loadLibrary;
        const char *message;
    };
    const Case cases[] = {
        {"no library", false, "Latency test could not run: the core library could not be loaded"},
        {"runtime set-up refused", true, "Latency test could not run: the core runtime could not be set up"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // The fixture's bindings are already loaded, so each case makes fresh ones. The first case
        // leaves them unloaded; the second loads the library and makes the next step, the runtime
        // set-up, fail.
        engine::RustFfiBindings bindings{engine::CoreLibraryLocations{}};
        if (c.loadLibrary) {
            ASSERT_TRUE(bindings.initializeFrom(variantPath()));
            // A file where the core wants its log folder.
            const QString data = engine::coreDataDirectory(bindings.locations());
            ASSERT_TRUE(QDir().mkpath(data));
            // Opening for writing creates the file, and a folder cannot be created where a regular
            // file has the same name.
            QFile blocker(data + QStringLiteral("/logs"));
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        }
        LatencyTest latency(bindings);
        test::LogCapture log;
        int answers = 0;
        try {
            test::runTask(latency.batchLatencyTest({loopbackNode("A", test::liveNodePort(m_listener.port()))},
                                                   [&](qsizetype, int) { ++answers; }));
            // Reached only if the batch returned normally. An exception of another type is not
            // caught here and fails the test as well.
            ADD_FAILURE() << "the batch ran";
        } catch (const LatencyUnavailableError &error) {
            EXPECT_STREQ(error.what(), c.message);
        }
        // The error comes before any result, so a caller has no half-finished list to undo.
        EXPECT_EQ(answers, 0);
        EXPECT_FALSE(latency.isFfiReady());
        EXPECT_TRUE(log.contains("[LatencyTest] Rust FFI initialization failed, cannot batch test"));
        EXPECT_FALSE(log.contains("Batch test completed"));
    }
}

TEST(DisplayedLatency, ScalesMeasuredValuesByAUsableMultiplier)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::optional<int> measured;
        double multiplier;
        std::optional<int> shown;
    };
    // 101 x 1.5 is 151.5 and shows as 152. 200 x 0.001 is 0.2, which is raised to 1, the least
    // value shown for a measured node. A multiplier that is zero, negative or not finite leaves
    // the value as measured, and 1000 x 1e12 stops at the largest int. Negative results and
    // missing ones pass through unscaled.
    const Case cases[] = {
        {101, 1.5, 152},
        {200, 0.001, 1},
        {0, 1.0, 1},
        {3, 0.5, 2},   // 1.5 rounds away from zero
        {5, 0.5, 3},   // 2.5 as well
        {100, 0.0, 100},
        {100, -2.0, 100},
        {100, nan, 100},
        {100, inf, 100},
        {1000, 1e12, std::numeric_limits<int>::max()},
        {-1, 1.5, -1},
        {-2, 0.001, -2},
        {std::nullopt, 1.5, std::nullopt},
    };
    for (const Case &c : cases) {
        // The -999 only labels an empty value in the failure message; it is not passed to the
        // function.
        SCOPED_TRACE(testing::Message() << c.measured.value_or(-999) << " x " << c.multiplier);
        EXPECT_EQ(scaledLatency(c.measured, c.multiplier), c.shown);
    }
}

TEST(DisplayedLatency, MultiplierComesFromAFiniteAirportValueAboveZero)
{
    struct Case {
        std::optional<double> configured; // none: no configuration
        double used;
    };
    // A value that cannot be used falls back to 1.0, as does having no configuration. There is no
    // lower bound above zero: 0.001 is taken as it is.
    const Case cases[] = {
        {std::nullopt, 1.0},
        {1.5, 1.5},
        {0.001, 0.001},
        {0.0, 1.0},
        {-1.5, 1.0},
        {std::numeric_limits<double>::quiet_NaN(), 1.0},
        {std::numeric_limits<double>::infinity(), 1.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.configured.value_or(-999));
        std::optional<panel::AirportConfig> config;
        // An empty optional stands for no configuration at all, unlike a configuration that holds
        // an unusable value.
        if (c.configured) {
            config.emplace();
            config->features.latencyMultiplier = *c.configured;
        }
        EXPECT_EQ(latencyMultiplier(config), c.used);
    }
}

TEST(DisplayedLatency, BestNodeIsTheFastestShownOfTheMeasuredOnesEarlierOnTies)
{
    struct Case {
        const char *label;
        std::vector<std::optional<int>> latencies;
        double multiplier;
        std::optional<qsizetype> best;
    };
    // In the last case 900 x 0.001 and 200 x 0.001 both show as 1, so the earlier node wins
    // although the second was measured faster. Comparing the raw values would give index 1. In
    // "zero counts" the 0 shows as 1 and still beats 5.
    const Case cases[] = {
        {"empty list", {}, 1.0, std::nullopt},
        {"nothing measured", {std::nullopt, std::nullopt}, 1.0, std::nullopt},
        {"only failures", {-1, std::nullopt, -2}, 1.0, std::nullopt},
        {"tie", {80, 80}, 1.0, 0},
        {"untested and failed ones skipped", {std::nullopt, -1, 90, 80}, 1.0, 3},
        {"zero counts", {5, 0}, 1.0, 1},
        {"tie after scaling", {900, 200}, 0.001, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        NodeList nodes;
        for (const std::optional<int> &latency : c.latencies) {
            // The size before the push numbers the nodes N0, N1 and so on. The names are unique,
            // so comparing names below identifies the node.
            nodes.push_back(loopbackNode(QStringLiteral("N%1").arg(nodes.size()), 1));
            nodes.back().latencyMs = latency;
        }
        EXPECT_EQ(bestNodeIndex(nodes, c.multiplier), c.best);
        // The index and the node are two ways to ask for the same choice, so both must agree, also
        // on having no answer.
        const std::optional<ProxyNode> best = LatencyTest::bestNode(nodes, c.multiplier);
        EXPECT_EQ(best.has_value(), c.best.has_value());
        if (best && c.best) {
            EXPECT_EQ(best->name, nodes[*c.best].name);
        }
    }
}

} // namespace
} // namespace solvane::connection
