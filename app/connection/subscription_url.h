#pragma once

#include <QString>

namespace solvane::connection {

// Whether text can be added as a free-mode subscription: share-link text, or
// an http or https URL (scheme in any case).
bool isValidSubscriptionUrl(const QString &text);

// The name a subscription gets when the user gives none: the first node's
// name of share-link text (else its scheme in upper case), the host of a URL,
// or the text itself, cut to 30 characters, when it is no URL.
QString subscriptionDisplayName(const QString &url);

} // namespace solvane::connection
