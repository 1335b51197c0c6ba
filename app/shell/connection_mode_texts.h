#pragma once

#include <QString>

namespace solvane::shell {

// Whether the interface language is a Chinese one (Traditional included).
bool isChineseUi();

// The connection-mode card's texts: fixed English and Chinese, not from the
// translation tables.
struct ConnectionModeTexts {
    QString title;
    QString systemProxy;
    QString systemProxyDescription;
    QString tun;
    QString tunDescription;
    QString note;

    static ConnectionModeTexts forCurrentUi();
};

} // namespace solvane::shell
