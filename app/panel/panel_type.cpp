/*
 * Sorts panel names and invite domains by plain text tests that ignore case.
 */
#include "panel/panel_type.h"

namespace solvane::panel {

PanelType panelTypeFromName(const QString &name)
{
    if (name.isEmpty())
        return PanelType::ssPanelMetron;
    const QString lower = name.toLower();
    // The whole name must match here: "freeboard" goes on and ends as ssPanelMetron.
    if (lower == QLatin1String("free"))
        return PanelType::free;
    if (lower.contains(QLatin1String("v2board")) || lower.contains(QLatin1String("xboard")))
        return PanelType::v2boardFamily;
    return PanelType::ssPanelMetron;
}

bool looksLikePanelUrl(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return false;
    const QString lower = text->toLower();
    // A match anywhere counts, so "rapi-host" is refused for its "api-".
    return !lower.contains(QLatin1String("-api")) && !lower.contains(QLatin1String("api-"));
}

} // namespace solvane::panel
