/*
 * Loads and saves the subscription list as one JSON text and carries whatever a load could not
 * read over to the next save. load() takes the raw value from storedList(), parses it element by
 * element and leaves the rejects in m_skippedElements, or the whole value in m_unreadableValue.
 * save() reads both members, so it relies on a load() on the same object having run first.
 */
#include "engine/user_subscription_store.h"

#include "platform/preferences_store.h"
#include "security/secure_keys.h"
#include "security/secure_storage.h"
#include "util/logger.h"

#include <stdexcept>

namespace solvane::engine {
namespace {

const QString kUserSubscriptionStoreTag = QStringLiteral("UserSubscriptionService");

// Removes the plain list once the sealed one holds it.
void removePlainList()
{
    try {
        auto &preferences = platform::PreferencesStore::instance();
        if (preferences.contains(UserSubscriptionStore::kPreferenceKey))
            preferences.remove(UserSubscriptionStore::kPreferenceKey);
    } catch (const std::exception &error) {
        util::logLine(kUserSubscriptionStoreTag,
                      QStringLiteral("Failed to remove the plain subscription list: ") + QString::fromUtf8(error.what()));
    }
}

} // namespace

std::optional<QVariant> UserSubscriptionStore::storedList()
{
    // Versions before the list was sealed kept it in plain text, and only
    // they write it there: a plain list is the newest one. It moves into the
    // secure storage on its first read.
    const std::optional<QVariant> plain = platform::PreferencesStore::instance().value(kPreferenceKey);
    // The sealed text is wrapped in a QVariant so that load() handles both sources alike.
    if (!plain) {
        const std::optional<QString> sealed = security::readSecure(security::secure_keys::kUserSubscriptions);
        return sealed ? std::optional(QVariant(*sealed)) : std::nullopt;
    }
    // A plain value of another type is not moved: it goes back as it is, and load() rejects it by
    // its type.
    if (plain->typeId() == QMetaType::QString) {
        // Sealing comes before removal, so a failed write leaves the plain list in place for the
        // next load, and this load still gets its value.
        try {
            security::writeSecure(security::secure_keys::kUserSubscriptions, plain->toString());
            removePlainList();
        } catch (const std::exception &error) {
            util::logLine(kUserSubscriptionStoreTag,
                          QStringLiteral("Failed to seal the subscription list: ") + QString::fromUtf8(error.what()));
        }
    }
    return plain;
}

QList<UserSubscription> UserSubscriptionStore::load()
{
    // Leftovers of an earlier load must go first, or save() would write them back beside the new
    // ones.
    m_skippedElements.clear();
    m_unreadableValue.reset();

    // Declared outside the try so that the handler can still keep the value that failed to parse.
    std::optional<QVariant> stored;
    try {
        stored = storedList();
        // An empty text counts as nothing stored, so it is not copied aside later.
        if (!stored || (stored->typeId() == QMetaType::QString && stored->toString().isEmpty()))
            return {};
        if (stored->typeId() != QMetaType::QString)
            throw std::runtime_error("stored value is not a text");
        const std::optional<util::Json> list = util::parseJson(stored->toString());
        if (!list)
            throw std::runtime_error("stored value is not JSON");
        if (!list->is_array())
            throw std::runtime_error("stored value is not a JSON array");

        QList<UserSubscription> records;
        for (std::size_t index = 0; index < list->size(); ++index) {
            const util::Json &element = (*list)[index];
            // Caught per element: [A, bad, B] loads as A and B, and the next save writes [A, B,
            // bad].
            try {
                records.append(UserSubscription::fromJson(element));
            } catch (const std::exception &error) {
                util::logLine(kUserSubscriptionStoreTag, QStringLiteral("Skipped unreadable subscription %1: %2")
                                        .arg(index)
                                        .arg(QString::fromUtf8(error.what())));
                m_skippedElements.append(element);
            }
        }
        return records;
    } catch (const std::exception &error) {
        util::logLine(kUserSubscriptionStoreTag, QStringLiteral("Failed to load subscriptions: ") + QString::fromUtf8(error.what()));
        m_unreadableValue = stored;
        return {};
    }
}

void UserSubscriptionStore::save(const QList<UserSubscription> &records)
{
    auto &preferences = platform::PreferencesStore::instance();
    // Reset only after the copy succeeded: if it throws, the list is not yet overwritten and the
    // next save tries again.
    if (m_unreadableValue) {
        keepUnreadableValue(preferences, *m_unreadableValue);
        m_unreadableValue.reset();
    }
    util::Json list = util::Json::array();
    for (const UserSubscription &record : records)
        list.push_back(record.toJson());
    // The skipped elements are not cleared here, so later saves include them too.
    for (const util::Json &element : m_skippedElements)
        list.push_back(element);
    // The plain list goes only after the sealed write; left there, it would win over the new list
    // in storedList().
    security::writeSecure(security::secure_keys::kUserSubscriptions, util::dumpJson(list));
    removePlainList();
}

void UserSubscriptionStore::keepUnreadableValue(platform::PreferencesStore &preferences, const QVariant &value)
{
    // The first copy keeps the key earlier versions wrote; a value already kept
    // under one of the keys is not kept twice.
    QString key = kUnreadableKey;
    // Stops at the first free key: with the base key and "_2" holding other values, the copy lands
    // in "_3".
    for (int number = 2; const auto kept = preferences.value(key); ++number) {
        // Types are compared too, as QVariant can find numbers of different types equal.
        if (kept->typeId() == value.typeId() && *kept == value)
            return;
        key = kUnreadableKey + QLatin1Char('_') + QString::number(number);
    }
    preferences.setValue(key, value);
}

} // namespace solvane::engine
