#pragma once

#include <QString>

#include <array>

namespace solvane::tools {

// The seven tools of the page, in the order of their cards.
enum class Tool { diagnosis, wifiCheck, speedTest, dnsLookup, dnsFlush, ping, tcping };

inline constexpr std::array<Tool, 7> kAllTools{Tool::diagnosis, Tool::wifiCheck, Tool::speedTest, Tool::dnsLookup,
                                               Tool::dnsFlush,  Tool::ping,      Tool::tcping};

// Texts of a tool's card in the interface language.
QString toolTitle(Tool tool);
QString toolRunLabel(Tool tool);
// What the card shows before the tool first ran.
QString toolPlaceholder(Tool tool);

} // namespace solvane::tools
