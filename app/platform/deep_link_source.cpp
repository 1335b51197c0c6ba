/*
 * Keeps the process-wide link source, with a silent default until one is installed, and picks a
 * link out of the program's arguments.
 */
#include "platform/deep_link_source.h"

#include <QUrl>

namespace solvane::platform {
namespace {

DeepLinkSource *&installedSource()
{
    static DeepLinkSource *source = nullptr;
    return source;
}

} // namespace

DeepLinkSource &DeepLinkSource::instance()
{
    static ManualDeepLinkSource *none = new ManualDeepLinkSource; // lives for the whole run
    return installedSource() ? *installedSource() : *none;
}

void DeepLinkSource::setInstance(DeepLinkSource *source) { installedSource() = source; }

std::optional<QString> linkFromArguments(const QStringList &arguments, const QString &scheme)
{
    // The colon ends the scheme: with abc, "ABC:open" matches and "abcd:open" does not.
    const QString prefix = scheme + QLatin1Char(':');
    for (const QString &argument : arguments) {
        if (argument.startsWith(prefix, Qt::CaseInsensitive))
            return argument;
    }
    return std::nullopt;
}

} // namespace solvane::platform
