#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

namespace solvane::shell {

// Opens a provider-supplied address in the browser, for any page. Only https
// addresses outside this computer and the local network
// (net::LocalHost::isLocalNetwork) are opened: the desktop launcher first,
// then "xdg-open" with the address as its one argument. Refusals are logged;
// nothing is shown to the user. True when something opened it.
QCoro::Task<bool> openSafeExternalUrl(QString url);

// The settings page's help, terms and privacy cards. Only http and https
// addresses with a host go to the launcher: the text comes from the provider,
// and a file: path or another program's scheme must not be started from it.
// Anything else is dropped silently, as an address the desktop cannot open.
void openSettingsLink(const QString &url);

} // namespace solvane::shell
