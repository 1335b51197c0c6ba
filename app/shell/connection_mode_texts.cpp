/*
 * Picks one of two complete text sets by the interface language, with English for everything that
 * is not Chinese. The result holds plain strings, so a language change needs a new call.
 */
#include "shell/connection_mode_texts.h"

#include "l10n/app_locale.h"

namespace solvane::shell {

// Only the prefix counts: zh_TW becomes zh_tw and passes.
bool isChineseUi() { return l10n::appLocale().name().toLower().startsWith(QLatin1String("zh")); }

ConnectionModeTexts ConnectionModeTexts::forCurrentUi()
{
    // Values fill the fields by position; two swapped strings would still compile.
    if (isChineseUi())
        return {QStringLiteral("连接模式"),
                QStringLiteral("系统代理"),
                QStringLiteral("桌面端通过系统代理接管流量"),
                QStringLiteral("TUN"),
                QStringLiteral("移动端通过 VPN/TUN 接管流量"),
                QStringLiteral("桌面端 TUN 目前暂未支持，切换将在内核支持后开放。")};
    return {QStringLiteral("Connection Mode"),
            QStringLiteral("System Proxy"),
            QStringLiteral("Route traffic through the system proxy"),
            QStringLiteral("TUN"),
            QStringLiteral("Route traffic through VPN/TUN"),
            QStringLiteral("macOS and Linux currently stay on System Proxy mode.")};
}

} // namespace solvane::shell
