/*
 * Maps each tool to the texts of its card, looked up in the current language on each call, so a
 * caller that stores them must ask again after a language change.
 */
#include "tools/tool_kind.h"

#include "l10n/app_locale.h"

namespace solvane::tools {

QString toolTitle(Tool tool)
{
    const auto &texts = l10n::appL10n();
    switch (tool) {
    case Tool::diagnosis:
        return texts.networkDiagnosis();
    case Tool::wifiCheck:
        return texts.wifiSecurityCheck();
    case Tool::speedTest:
        return texts.speedTest();
    case Tool::dnsLookup:
        return texts.dnsLookup();
    case Tool::dnsFlush:
        return texts.dnsCacheFlush();
    case Tool::ping:
        return texts.ping();
    // The last tool leaves the switch and uses the final return, so the function gives a text on
    // every path without a default case.
    case Tool::tcping:
        break;
    }
    return texts.tcping();
}

QString toolRunLabel(Tool tool)
{
    const auto &texts = l10n::appL10n();
    switch (tool) {
    case Tool::diagnosis:
        return texts.startDiagnosis();
    case Tool::wifiCheck:
        return texts.startCheck();
    case Tool::speedTest:
        return texts.startSpeedTest();
    case Tool::dnsLookup:
        return texts.startLookup();
    case Tool::dnsFlush:
        return texts.flushDnsCacheButton();
    case Tool::ping:
        return texts.startPing();
    case Tool::tcping:
        break;
    }
    return texts.startTcping();
}

// Builds on the run label, so the hint names the button as the card shows it.
QString toolPlaceholder(Tool tool) { return l10n::appL10n().tapToShowResults(toolRunLabel(tool)); }

} // namespace solvane::tools
