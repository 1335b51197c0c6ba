/*
 * Turns connection, node, traffic and account values into what the home page shows: colours, bar
 * counts, texts, the layout split, the order of the node list and the usage alerts. The functions
 * keep no state, and the current time is passed in, so equal arguments give equal results under
 * the same locale and time zone. The node list is filtered and ranked once, as indices, and the
 * list of nodes is built from these; the expiry alert likewise rests on daysUntilExpiry.
 */
#include "connection/home_functions.h"

#include "l10n/app_locale.h"
#include "panel/airport_branding.h"
#include "ui/app_colors.h"
#include "ui/brand_colors.h"
#include "ui/color_scheme.h"

#include <algorithm>
#include <cmath>

namespace solvane::connection {
namespace {

const QColor kDefaultAccent(0x10, 0xB9, 0x81);
const QColor kLatencyGood(0x22, 0xC5, 0x5E);
const QColor kLatencySlow(0xF5, 0x9E, 0x0B);
const QColor kLatencyBad(0xEF, 0x44, 0x44);

constexpr double kTrafficWarningRatio = 0.8;
constexpr double kTrafficErrorRatio = 0.95;
constexpr qint64 kExpiryWarningDays = 3;
constexpr qint64 kExpiryErrorDays = 1;
constexpr qint64 kMsPerDay = 24LL * 3600 * 1000;

struct ColorPair {
    QColor foreground;
    QColor background;
};

// The scheme's error pair; a scheme without the container roles falls back to the plain ones.
ColorPair errorPair(const ui::ColorScheme &scheme)
{
    return {scheme.onErrorContainer.isValid() ? scheme.onErrorContainer : scheme.onError,
            scheme.errorContainer.isValid() ? scheme.errorContainer : scheme.error};
}

ColorPair warningPair(const ui::AppColors &colors) { return {colors.warningColor, colors.warningBackground}; }

QString twoDigits(qint64 value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }

// Tries the form with milliseconds, then the one without, then a bare date, which counts as the
// start of that day in local time. Seen at noon two days earlier, a bare date is thus 36 hours
// away, which daysUntilExpiry gives as 1.
std::optional<QDateTime> parseIsoDateTime(const QString &text)
{
    const QString trimmed = text.trimmed();
    QDateTime parsed = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    if (!parsed.isValid())
        parsed = QDateTime::fromString(trimmed, Qt::ISODate);
    if (!parsed.isValid()) {
        const QDate date = QDate::fromString(trimmed, Qt::ISODate);
        if (date.isValid())
            parsed = date.startOfDay();
    }
    if (!parsed.isValid())
        return std::nullopt;
    return parsed;
}

} // namespace

double widthScale(double width)
{
    if (width < 360)
        return 0.75;
    if (width < 400)
        return 0.85;
    if (width < 500)
        return 0.9;
    return 1.0;
}

QColor latencyColor(int ms, const QColor &success)
{
    // There is no branch for a negative value, which would get the success colour; a failed probe
    // has to be sorted out before the call.
    if (ms < 100)
        return success;
    if (ms < 200)
        return kLatencyGood;
    if (ms < 300)
        return kLatencySlow;
    return kLatencyBad;
}

// The steps match latencyColor's: 99 ms is 4 bars in the success colour, 100 ms is 3 and green,
// 250 ms is 2 and amber, 300 ms is 1 and red.
int signalBars(int ms)
{
    if (ms < 0)
        return 0;
    if (ms <= 99)
        return 4;
    if (ms <= 199)
        return 3;
    if (ms <= 299)
        return 2;
    return 1;
}

QString formatSpeed(double megabytesPerSecond)
{
    // The unit is chosen before rounding: 0.5 gives "512 KB/s", 0.0005 is 0.512 KB and gives "0
    // KB/s", and 0.9999 still reads "1024 KB/s".
    const double kilobytes = 1024 * megabytesPerSecond;
    if (kilobytes < 1)
        return QStringLiteral("0 KB/s");
    if (megabytesPerSecond >= 1)
        return QString::number(megabytesPerSecond, 'f', 1) + QStringLiteral(" MB/s");
    return QString::number(kilobytes, 'f', 0) + QStringLiteral(" KB/s");
}

// 3725 seconds give "01:02:05" and 360000 give "100:00:00", as the width of two is only a minimum.
QString formatElapsed(qint64 seconds)
{
    return twoDigits(seconds / 3600) + QLatin1Char(':') + twoDigits((seconds % 3600) / 60) + QLatin1Char(':')
        + twoDigits(seconds % 60);
}

QColor brandAccentColor(const std::shared_ptr<const panel::AirportBranding> &branding)
{
    if (!branding)
        return kDefaultAccent;
    const std::optional<QRgb> parsed = ui::parseHexColor(branding->accentColor);
    return parsed ? QColor::fromRgba(*parsed) : kDefaultAccent;
}

HomeSplit homeSplit(const QString &layoutName)
{
    if (layoutName == QLatin1String("compact"))
        return {4, 5};
    if (layoutName == QLatin1String("simple"))
        return {6, 3};
    // Unknown names share the default split. Of 900 pixels the nodes get 400 here, 500 in
    // "compact" and 300 in "simple", before the page enlarges their part to keep the first rows
    // whole.
    return {5, 4};
}

QString homeLayoutName(const std::shared_ptr<const panel::AirportBranding> &branding)
{
    return branding ? branding->homeLayout : QStringLiteral("default");
}

// With nodes A, B, C, D, favourites B and D and last used C, the ranks are 2, 1, 0, 1 and the
// result is 2, 1, 3, 0. The indices point into the unfiltered list, so they hold only as long as
// that list is unchanged.
std::vector<qsizetype> filterAndSortIndices(const engine::NodeList &nodes, const QString &searchText,
                                            const QSet<QString> &favourites, const std::optional<QString> &lastUsedNode)
{
    const QString query = searchText.trimmed().toLower();
    // Rank 0 sorts first; equal ranks keep the subscription's order.
    std::vector<std::pair<int, qsizetype>> ranked;
    ranked.reserve(nodes.size());
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        const engine::ProxyNode &node = nodes.at(i);
        if (!query.isEmpty() && !node.name.contains(query, Qt::CaseInsensitive)
            && !node.protocol.contains(query, Qt::CaseInsensitive))
            continue;
        // The last used node is tested first, so it leads even when it is also a favourite. Names
        // are compared, not positions: nodes sharing the name share the rank.
        const int rank = (lastUsedNode && node.name == *lastUsedNode) ? 0 : (favourites.contains(node.name) ? 1 : 2);
        ranked.emplace_back(rank, i);
    }
    // The sort has to be stable, since the comparison looks at the rank alone and would otherwise
    // leave equal ranks in no set order.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<qsizetype> order;
    order.reserve(ranked.size());
    for (const auto &[rank, index] : ranked)
        order.push_back(index);
    return order;
}

engine::NodeList filterAndSortNodes(const engine::NodeList &nodes, const QString &searchText,
                                    const QSet<QString> &favourites, const std::optional<QString> &lastUsedNode)
{
    engine::NodeList result;
    for (const qsizetype index : filterAndSortIndices(nodes, searchText, favourites, lastUsedNode))
        result.append(nodes.at(index));
    return result;
}

std::optional<qint64> daysUntilExpiry(const QString &expiryDate, const QDateTime &now)
{
    const std::optional<QDateTime> date = parseIsoDateTime(expiryDate);
    if (!date)
        return std::nullopt;
    // Integer division truncates towards zero, as whole days of a duration do.
    return now.msecsTo(*date) / kMsPerDay;
}

QList<UsageAlert> buildUsageAlerts(const HomeAccountSummary &summary, const QDateTime &now,
                                   const ui::ColorScheme &scheme, const ui::AppColors &colors)
{
    const l10n::AppLocalizations &texts = l10n::appL10n();
    QList<UsageAlert> alerts;
    // A total of zero or less gives no traffic alert, which also keeps the division below defined.
    if (summary.totalGb > 0) {
        const double ratio = summary.usedGb / summary.totalGb;
        if (ratio >= kTrafficWarningRatio) {
            // Usage can exceed the total: 510 of 500 GB reads 0.0 GB left at 102%, not a negative
            // rest.
            const double remaining = std::max(0.0, summary.totalGb - summary.usedGb);
            const QString text = texts.remainingTraffic() + QStringLiteral(": ") + QString::number(remaining, 'f', 1)
                + QStringLiteral(" GB (") + QString::number(100 * ratio, 'f', 0) + QStringLiteral("%)");
            // 480 of 500 GB is a ratio of 0.96 and takes the error pair; 420 of 500 is 0.84 and
            // takes the warning pair.
            const ColorPair pair = ratio >= kTrafficErrorRatio ? errorPair(scheme) : warningPair(colors);
            alerts.append({ui::AppIcon::dataUsage, text, pair.foreground, pair.background});
        }
    }
    if (summary.expiryDate && !summary.expiryDate->isEmpty()) {
        const std::optional<qint64> days = daysUntilExpiry(*summary.expiryDate, now);
        // Truncation widens both ends: 3 days and 23 hours count as 3 and still warn, and an
        // expiry less than a day past counts as 0. From a full day past, the value is negative and
        // no alert is made.
        if (days && *days >= 0 && *days <= kExpiryWarningDays) {
            const QString text = QString::number(*days) + QLatin1Char(' ') + texts.daysSuffix() + QLatin1Char(' ')
                + texts.remaining();
            // 2 and 3 days take the warning pair, 0 and 1 the error pair.
            const ColorPair pair = *days > kExpiryErrorDays ? warningPair(colors) : errorPair(scheme);
            alerts.append({ui::AppIcon::schedule, text, pair.foreground, pair.background});
        }
    }
    return alerts;
}

ConnectionView ConnectionView::of(ShellStatus status, bool busy, const QString &statusText)
{
    ConnectionView view;
    view.isConnected = status == ShellStatus::connected;
    view.isDisconnecting = status == ShellStatus::disconnecting;
    // Connecting counts as busy even without the flag, while disconnecting does not count even
    // with it, so isBusy and isDisconnecting are never both set.
    view.isBusy = status == ShellStatus::connecting || (busy && !view.isDisconnecting);
    if (status == ShellStatus::error)
        view.errorText = statusText;
    return view;
}

} // namespace solvane::connection
