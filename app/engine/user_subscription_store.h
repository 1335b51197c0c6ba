#pragma once

#include "engine/user_subscription.h"

#include <QList>
#include <QVariant>

#include <optional>

namespace solvane::platform {
class PreferencesStore;
}

namespace solvane::engine {

// The user's subscriptions: a JSON array of UserSubscription objects, sealed
// in the secure storage (security::secure_keys::kUserSubscriptions), as their
// URLs and share links carry node passwords and tokens. Earlier versions kept
// it in plain text in the "user_subscriptions" preference; the first load
// moves it. Nothing the user stored is dropped by a bad read: an element that
// cannot be read is skipped and written back unchanged after the readable
// ones; a stored value that is no JSON array at all is copied aside before the
// next save replaces it: the first to "user_subscriptions_unreadable", later
// ones to "user_subscriptions_unreadable_2", "_3", ... so that none is lost.
class UserSubscriptionStore {
public:
    // The plain list of earlier versions.
    static constexpr QLatin1String kPreferenceKey{"user_subscriptions"};
    static constexpr QLatin1String kUnreadableKey{"user_subscriptions_unreadable"};

    // The readable records in stored order; empty when nothing is stored or
    // the stored value is unreadable. Never throws; failures are logged.
    QList<UserSubscription> load();
    // Throws platform::PreferencesError; the stored list is then unchanged.
    void save(const QList<UserSubscription> &records);

private:
    // The plain list of earlier versions, which it moves into the secure
    // storage, else the sealed one.
    static std::optional<QVariant> storedList();
    static void keepUnreadableValue(platform::PreferencesStore &preferences, const QVariant &value);

    QList<util::Json> m_skippedElements;
    std::optional<QVariant> m_unreadableValue;
};

} // namespace solvane::engine
