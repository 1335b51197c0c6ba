/*
 * Maps a displayed latency to colour, bars and text by rising upper limits, the first match
 * winning: 99 lights four green bars, 100 three, 200 two amber ones and 300 one red.
 */
#include "connection/free_latency_style.h"

#include "l10n/app_locale.h"

namespace solvane::connection {
namespace {

const QColor kFailureRed(0xF4, 0x43, 0x36);
const QColor kFastGreen(0x22, 0xC5, 0x5E);
const QColor kMediumAmber(0xF5, 0x9E, 0x0B);
const QColor kSlowRed(0xEF, 0x44, 0x44);

} // namespace

FreeLatencyStyle FreeLatencyStyle::of(int displayedMs)
{
    // Must come first: a negative value would also pass the test for under 100.
    if (displayedMs < 0)
        return {kFailureRed, 0, l10n::appL10n().timeout()};
    const QString text = QString::number(displayedMs) + QStringLiteral("ms");
    if (displayedMs < 100)
        return {kFastGreen, 4, text};
    if (displayedMs < 200)
        return {kFastGreen, 3, text};
    if (displayedMs < 300)
        return {kMediumAmber, 2, text};
    return {kSlowRed, 1, text};
}

} // namespace solvane::connection
