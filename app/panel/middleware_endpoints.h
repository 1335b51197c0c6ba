#pragma once

#include "net/default_api_base_url.h"

#include <QString>
#include <QStringList>

namespace solvane::panel {

// The entry points of the provider's service as the query client sees them:
// the default API base URL (key registration and bootstrap go there only), the
// current middleware node, the known nodes by health, the built-in entry
// points, and where the query client reports each node's outcome.
//
// Until the middleware manager is installed, BuiltInEndpoints answers with the
// build's constants and tracks nothing.
class MiddlewareEndpoints {
public:
    virtual ~MiddlewareEndpoints() = default;

    virtual QString defaultApiBaseUrl() const = 0;
    // The current node's URL, else the default API base URL.
    virtual QString currentMiddlewareUrl() const = 0;
    virtual QStringList healthyNodeUrls() const = 0;
    virtual QStringList unhealthyNodeUrls() const = 0;
    // The default API base URL, then the built-in fallback origins.
    virtual QStringList defaultMiddlewareUrls() const = 0;

    // Loads the known nodes once per process.
    virtual void initMiddleware() = 0;
    virtual void markNodeSuccess(const QString &url) = 0;
    virtual void markNodeFailure(const QString &url) = 0;

    static MiddlewareEndpoints &instance();
    // Installs a provider (not owned); nullptr restores the built-in one.
    static void setInstance(MiddlewareEndpoints *endpoints);
};

// The build's constants, with no node list of its own.
class BuiltInEndpoints : public MiddlewareEndpoints {
public:
    // An HTTPS origin of the provider's service.
    static constexpr const char *kDefaultApiBaseUrl = net::kDefaultApiBaseUrl;
    // Further entry points, kept as one text separated by ",".
    static constexpr const char *kFallbackOrigins =
        "https://mw1.solvane.example,https://mw2.solvane.example,https://mw3.solvane.example";

    QString defaultApiBaseUrl() const override;
    QString currentMiddlewareUrl() const override { return defaultApiBaseUrl(); }
    QStringList healthyNodeUrls() const override { return {}; }
    QStringList unhealthyNodeUrls() const override { return {}; }
    QStringList defaultMiddlewareUrls() const override;
    void initMiddleware() override {}
    void markNodeSuccess(const QString &) override {}
    void markNodeFailure(const QString &) override {}
};

} // namespace solvane::panel
