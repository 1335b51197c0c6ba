/*
 * Holds the replaceable provider of entry points in one static pointer, and answers from the
 * build's constants while that pointer is null.
 */
#include "panel/middleware_endpoints.h"

namespace solvane::panel {
namespace {

// A function-local pointer is ready even when another file installs a provider during static
// initialisation.
MiddlewareEndpoints *&installedEndpoints()
{
    static MiddlewareEndpoints *endpoints = nullptr;
    return endpoints;
}

} // namespace

MiddlewareEndpoints &MiddlewareEndpoints::instance()
{
    static BuiltInEndpoints builtIn;
    return installedEndpoints() ? *installedEndpoints() : builtIn;
}

void MiddlewareEndpoints::setInstance(MiddlewareEndpoints *endpoints) { installedEndpoints() = endpoints; }

QString BuiltInEndpoints::defaultApiBaseUrl() const { return QString::fromLatin1(kDefaultApiBaseUrl).trimmed(); }

QStringList BuiltInEndpoints::defaultMiddlewareUrls() const
{
    QStringList urls{defaultApiBaseUrl()};
    // Empty pieces are skipped, so "a,,b" adds two entries.
    for (const QString &origin : QString::fromLatin1(kFallbackOrigins).split(QLatin1Char(','))) {
        if (!origin.trimmed().isEmpty())
            urls << origin.trimmed();
    }
    return urls;
}

} // namespace solvane::panel
