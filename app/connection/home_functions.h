#pragma once

#include "connection/home_values.h"
#include "ui/app_icons.h"

#include <QColor>
#include <QDateTime>
#include <QList>

#include <memory>
#include <vector>

namespace solvane::panel {
struct AirportBranding;
}

namespace solvane::ui {
struct AppColors;
struct ColorScheme;
}

namespace solvane::connection {

// The connect button's scale for a window width: 0.75 below 360, 0.85 below
// 400, 0.9 below 500, else 1.
double widthScale(double width);
// The colour of a latency of 0 ms or more: success below 100, then green,
// amber and red at each further 100 ms.
QColor latencyColor(int ms, const QColor &success);
// Lit bars out of four: 0 for a failed probe, 4 up to 99 ms, one fewer per 100 ms, at least 1.
int signalBars(int ms);
// A rate in MB/s: "0 KB/s" below one KB/s, "512 KB/s", "1.3 MB/s".
QString formatSpeed(double megabytesPerSecond);
// "HH:MM:SS"; hours are not wrapped and may run past two digits.
QString formatElapsed(qint64 seconds);
// The brand's accent colour, #10B981 without one that parses.
QColor brandAccentColor(const std::shared_ptr<const panel::AirportBranding> &branding);

// Flex factors of the connection area and the node panel for a home layout name.
struct HomeSplit {
    int connection;
    int nodes;
    bool operator==(const HomeSplit &) const = default;
};
HomeSplit homeSplit(const QString &layoutName);
QString homeLayoutName(const std::shared_ptr<const panel::AirportBranding> &branding);

// Positions in nodes of the rows filterAndSortNodes gives, in its order.
std::vector<qsizetype> filterAndSortIndices(const engine::NodeList &nodes, const QString &searchText,
                                            const QSet<QString> &favourites, const std::optional<QString> &lastUsedNode);
// The nodes matching the search (name or protocol, trimmed, any case), the last
// used node first, then the favourites; otherwise in the given order.
engine::NodeList filterAndSortNodes(const engine::NodeList &nodes, const QString &searchText,
                                    const QSet<QString> &favourites, const std::optional<QString> &lastUsedNode);

struct UsageAlert {
    ui::AppIcon icon;
    QString text;
    QColor foreground;
    QColor background;
};

// Whole days from now to an ISO-8601 expiry (local time when it has no zone),
// truncated towards zero; none when it does not parse.
std::optional<qint64> daysUntilExpiry(const QString &expiryDate, const QDateTime &now);
// At most a traffic and an expiry warning, in this order.
QList<UsageAlert> buildUsageAlerts(const HomeAccountSummary &summary, const QDateTime &now,
                                   const ui::ColorScheme &scheme, const ui::AppColors &colors);

} // namespace solvane::connection
