#pragma once

#include <QString>

#include <optional>

namespace solvane::panel {

// The kind of panel the provider runs; derived from the configuration's
// "panel_type", never stored.
enum class PanelType {
    free,
    v2boardFamily,
    ssPanelMetron,
};

// "free" gives free; "v2board", "xboard" or a text containing either gives
// v2boardFamily; anything else, the empty text included, ssPanelMetron.
PanelType panelTypeFromName(const QString &name);

// Whether an invite domain may belong to a usable cached configuration:
// present, not empty, and containing neither "-api" nor "api-" in any case.
bool looksLikePanelUrl(const std::optional<QString> &text);

} // namespace solvane::panel
