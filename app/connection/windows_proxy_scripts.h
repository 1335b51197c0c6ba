#pragma once

#include <QString>

namespace solvane::connection {

// PowerShell scripts that make WinInet and running programs pick up changed
// Internet Settings of the current user.
class WindowsProxyScripts {
public:
    // Refreshes WinInet and broadcasts the settings change.
    static QString refreshInternetSettings();
    // Sets the default connection to direct through the per-connection options, then refreshes.
    static QString disableWinInetProxy();

    // text as a single-quoted PowerShell literal.
    static QString singleQuoted(const QString &text);
};

} // namespace solvane::connection
