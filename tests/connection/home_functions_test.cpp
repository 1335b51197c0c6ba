// The home page's pure functions, as tables.

#include "connection/home_functions.h"
#include "l10n/app_locale.h"
#include "panel/airport_branding.h"
#include "support/utc_time_zone.h"
#include "ui/app_colors.h"
#include "ui/color_scheme.h"

#include <gtest/gtest.h>

namespace solvane::connection {
namespace {

// Serves twice: as the colour handed to latencyColor for fast nodes, and as the accent expected
// when the branding gives no usable one.
const QColor kSuccess(0x10, 0xB9, 0x81);

TEST(HomeFunctionsTest, WidthScaleSteps)
{
    // Each step is tried on both sides of its edge, and the edge belongs to the wider step: 359
    // gives 0.75, 360 already 0.85.
    const std::pair<double, double> cases[] = {{359, 0.75}, {360, 0.85}, {399, 0.85}, {400, 0.9},
                                               {499, 0.9},  {500, 1.0},  {1200, 1.0}};
    for (const auto &[width, scale] : cases)
        EXPECT_DOUBLE_EQ(widthScale(width), scale) << width;
}

TEST(HomeFunctionsTest, LatencyColourAndBars)
{
    struct Case {
        int ms;
        QColor color;
        int bars;
    };
    // The upper edges are exclusive: 99 ms still has four bars and 100 has three, 299 has two and
    // 300 has one. There is no upper limit, so 5000 stays at one bar.
    const Case cases[] = {{0, kSuccess, 4},
                          {99, kSuccess, 4},
                          {100, QColor(0x22, 0xC5, 0x5E), 3},
                          {199, QColor(0x22, 0xC5, 0x5E), 3},
                          {299, QColor(0xF5, 0x9E, 0x0B), 2},
                          {300, QColor(0xEF, 0x44, 0x44), 1},
                          {5000, QColor(0xEF, 0x44, 0x44), 1}};
    for (const Case &c : cases) {
        EXPECT_EQ(latencyColor(c.ms, kSuccess), c.color) << c.ms;
        EXPECT_EQ(signalBars(c.ms), c.bars) << c.ms;
    }
    // A negative latency shows no bars at all, unlike 0 ms, which counts as the best.
    EXPECT_EQ(signalBars(-1), 0);
}

TEST(HomeFunctionsTest, SpeedAndElapsedTexts)
{
    // Input is in MB/s. Below 1.0 it is multiplied by 1024 and rounded: 0.999 is 1022.98, shown as
    // 1023. Rounding alone would turn 0.0009 (0.92 KB) into 1, so values under 0.001 have their
    // own cut-off to zero, which also takes in negatives.
    const std::pair<double, const char *> speeds[] = {{0, "0 KB/s"},      {0.0009, "0 KB/s"},     {0.001, "1 KB/s"},
                                                      {0.5, "512 KB/s"},  {0.999, "1023 KB/s"},   {1.0, "1.0 MB/s"},
                                                      {1.26, "1.3 MB/s"}, {-0.5, "0 KB/s"}};
    for (const auto &[value, text] : speeds)
        EXPECT_EQ(formatSpeed(value), text) << value;
    // Hours do not roll over into days: 86400 s is 24:00:00, and 360000 s widens the field to
    // three digits.
    const std::pair<qint64, const char *> times[] = {
        {0, "00:00:00"}, {59, "00:00:59"}, {3661, "01:01:01"}, {86400, "24:00:00"}, {360000, "100:00:00"}};
    for (const auto &[seconds, text] : times)
        EXPECT_EQ(formatElapsed(seconds), text) << seconds;
}

TEST(HomeFunctionsTest, AccentColourAndLayoutFromTheBranding)
{
    auto branding = [](std::optional<QString> accent, QString layout) {
        auto b = std::make_shared<panel::AirportBranding>();
        b->accentColor = std::move(accent);
        b->homeLayout = std::move(layout);
        return std::shared_ptr<const panel::AirportBranding>(b);
    };
    // No branding, a branding without an accent and an accent that is not a colour all end at the
    // same green.
    EXPECT_EQ(brandAccentColor(nullptr), kSuccess);
    EXPECT_EQ(brandAccentColor(branding(std::nullopt, "default")), kSuccess);
    EXPECT_EQ(brandAccentColor(branding("not a colour", "default")), kSuccess);
    EXPECT_EQ(brandAccentColor(branding("#3B82F6", "default")), QColor(0x3B, 0x82, 0xF6));

    EXPECT_EQ(homeLayoutName(nullptr), "default");
    // The pair gives the shares of the page's height, connection area first and node panel second.
    // A layout name that is not known is split like "default".
    EXPECT_EQ(homeSplit(homeLayoutName(branding(std::nullopt, "compact"))), (HomeSplit{4, 5}));
    EXPECT_EQ(homeSplit("simple"), (HomeSplit{6, 3}));
    EXPECT_EQ(homeSplit("default"), (HomeSplit{5, 4}));
    EXPECT_EQ(homeSplit("anything"), (HomeSplit{5, 4}));
}

// The filter table varies only name and protocol; the server is derived from the name and the port
// is fixed.
engine::ProxyNode node(const QString &name, const QString &protocol)
{
    engine::ProxyNode n;
    n.name = name;
    n.protocol = protocol;
    n.server = name + ".test";
    n.port = 443;
    return n;
}

// Comparing plain names checks membership and order at once and keeps a failure readable.
QStringList names(const engine::NodeList &nodes)
{
    QStringList list;
    for (const engine::ProxyNode &n : nodes)
        list << n.name;
    return list;
}

TEST(HomeFunctionsTest, FilterAndSortNodes)
{
    // Paris has its protocol in capitals, so letter case has to be ignored on the node's side as
    // well as in the search text.
    const engine::NodeList nodes{node("Tokyo 1", "trojan"), node("Osaka", "vless"), node("Seoul", "vmess"),
                                 node("Tokyo 2", "shadowsocks"), node("Paris", "VLESS")};
    struct Case {
        const char *label;
        QString search;
        QSet<QString> favourites;
        std::optional<QString> lastUsed;
        QStringList expected;
    };
    // The search is trimmed before matching. Favourites move up in the order of the node list, not
    // of the set: {"Paris", "Seoul"} yields Seoul, then Paris. The last used node is only moved to
    // the front; it is not added back once the search has removed it.
    const Case cases[] = {
        {"no search keeps the order", "", {}, std::nullopt, {"Tokyo 1", "Osaka", "Seoul", "Tokyo 2", "Paris"}},
        {"blanks only show everything", "   ", {}, std::nullopt, {"Tokyo 1", "Osaka", "Seoul", "Tokyo 2", "Paris"}},
        {"protocol matches without a name", "  VLESS ", {}, std::nullopt, {"Osaka", "Paris"}},
        {"name in any case", "tokyo", {}, std::nullopt, {"Tokyo 1", "Tokyo 2"}},
        {"nothing matches", "berlin", {}, std::nullopt, {}},
        {"favourites first, in order", "", {"Paris", "Seoul"}, std::nullopt,
         {"Seoul", "Paris", "Tokyo 1", "Osaka", "Tokyo 2"}},
        {"last used before favourites", "", {"Paris"}, QString("Tokyo 2"),
         {"Tokyo 2", "Paris", "Tokyo 1", "Osaka", "Seoul"}},
        {"last used filtered out stays out", "vless", {}, QString("Tokyo 2"), {"Osaka", "Paris"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(names(filterAndSortNodes(nodes, c.search, c.favourites, c.lastUsed)), c.expected) << c.label;
}

TEST(HomeFunctionsTest, UsageAlerts)
{
    // Expiry texts without a zone are read as local time, so the local zone is pinned; otherwise
    // the row with +02:00 would count differently from machine to machine.
    test::UtcTimeZone utc;
    l10n::setAppLocale(QLocale(QLocale::English));
    const ui::ColorScheme &scheme = ui::ColorScheme::builtInLight();
    const ui::AppColors &colors = ui::AppColors::builtInLight();
    const QDateTime now(QDate(2026, 5, 10), QTime(12, 0));
    enum class Look { warning, error };
    struct Case {
        const char *label;
        double totalGb;
        double usedGb;
        // Days left are whole days cut towards zero, counted from noon on 10 May. A bare date
        // means midnight, so 13 May is 2.5 days away and shows 2. Eighteen hours past also cuts to
        // 0 and still alerts, while 49 hours past is -2 and shows nothing. With +02:00, noon on 12
        // May is 10:00 UTC, 46 hours away, hence 1.
        std::optional<QString> expiry;
        QList<std::pair<QString, Look>> expected;
    };
    // Traffic warns from 80 % used and turns to an error from 95 %; the remainder stops at 0.0 GB
    // although the percentage runs on to 120. A total of 0 gives no traffic alert, whatever was
    // used. For the expiry, 0 or 1 days is an error, 2 or 3 a warning, and 4 is silent.
    const Case cases[] = {
        {"below 80 %", 100, 79.9, std::nullopt, {}},
        {"at 80 %", 100, 80, std::nullopt, {{"Remaining Traffic: 20.0 GB (80%)", Look::warning}}},
        {"460 of 500", 500, 460, std::nullopt, {{"Remaining Traffic: 40.0 GB (92%)", Look::warning}}},
        {"at 95 %", 100, 95, std::nullopt, {{"Remaining Traffic: 5.0 GB (95%)", Look::error}}},
        {"over the plan", 100, 120, std::nullopt, {{"Remaining Traffic: 0.0 GB (120%)", Look::error}}},
        {"no plan total", 0, 50, std::nullopt, {}},
        {"3 days 23 hours", 500, 0, QString("2026-05-14T11:00:00"), {{"3  days Remaining", Look::warning}}},
        {"2 days, date only", 500, 0, QString("2026-05-13"), {{"2  days Remaining", Look::warning}}},
        {"4 days", 500, 0, QString("2026-05-14T12:00:00"), {}},
        {"a few hours", 500, 0, QString("2026-05-10T18:00:00"), {{"0  days Remaining", Look::error}}},
        {"less than a day past", 500, 0, QString("2026-05-09T18:00:00"), {{"0  days Remaining", Look::error}}},
        {"one day", 500, 0, QString("2026-05-11T13:00:00"), {{"1  days Remaining", Look::error}}},
        {"more than a day past", 500, 0, QString("2026-05-08T11:00:00"), {}},
        {"zone given", 500, 0, QString("2026-05-12T12:00:00+02:00"), {{"1  days Remaining", Look::error}}},
        {"unparsable", 500, 0, QString("next tuesday"), {}},
        {"empty", 500, 0, QString(""), {}},
        {"both, traffic first", 100, 96, QString("2026-05-12T13:00:00"),
         {{"Remaining Traffic: 4.0 GB (96%)", Look::error}, {"2  days Remaining", Look::warning}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        HomeAccountSummary summary;
        summary.totalGb = c.totalGb;
        summary.usedGb = c.usedGb;
        summary.expiryDate = c.expiry;
        const QList<UsageAlert> alerts = buildUsageAlerts(summary, now, scheme, colors);
        // Stops here on a mismatch, since the loop indexes both lists with the same i.
        ASSERT_EQ(alerts.size(), c.expected.size());
        for (qsizetype i = 0; i < alerts.size(); ++i) {
            EXPECT_EQ(alerts[i].text, c.expected[i].first);
            // The two looks draw on different sources: an error uses the scheme's error container
            // pair, a warning the app's own warning colours.
            const bool error = c.expected[i].second == Look::error;
            EXPECT_EQ(alerts[i].foreground, error ? scheme.onErrorContainer : colors.warningColor);
            EXPECT_EQ(alerts[i].background, error ? scheme.errorContainer : colors.warningBackground);
        }
    }
}

TEST(HomeFunctionsTest, ConnectionViewOfEachShellState)
{
    struct Case {
        ShellStatus status;
        bool busy;
        ConnectionView expected;
    };
    // Connected but still busy sets the first two flags together, which is the settling pause
    // after a connect. The error text is passed in for each row and may come out only in the error
    // state.
    const Case cases[] = {
        {ShellStatus::disconnected, false, {false, false, false, {}}},
        {ShellStatus::connecting, true, {false, true, false, {}}},
        {ShellStatus::connected, true, {true, true, false, {}}},
        {ShellStatus::connected, false, {true, false, false, {}}},
        {ShellStatus::disconnecting, true, {false, false, true, {}}},
        {ShellStatus::error, false, {false, false, false, "Error: core failed"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ConnectionView::of(c.status, c.busy, "Error: core failed"), c.expected) << int(c.status);
}

} // namespace
} // namespace solvane::connection
