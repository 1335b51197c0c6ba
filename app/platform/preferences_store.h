#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace solvane::platform {

// A write or open of the preferences store that did not reach the disk.
class PreferencesError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The key-value preferences store. Values keep their type (text, boolean, integer,
// real, list of texts); a typed read of a value of another type answers none.
class PreferencesStore {
public:
    virtual ~PreferencesStore() = default;

    virtual std::optional<QVariant> value(const QString &key) const = 0;
    virtual QStringList keys() const = 0;
    // Each write reaches the disk before it returns; throws PreferencesError otherwise.
    virtual void setValue(const QString &key, const QVariant &value) = 0;
    virtual void remove(const QString &key) = 0;

    bool contains(const QString &key) const { return value(key).has_value(); }
    std::optional<QString> getString(const QString &key) const;
    std::optional<bool> getBool(const QString &key) const;
    std::optional<qint64> getInt(const QString &key) const;
    std::optional<double> getDouble(const QString &key) const;
    std::optional<QStringList> getStringList(const QString &key) const;

    void setString(const QString &key, const QString &text) { setValue(key, text); }
    void setBool(const QString &key, bool flag) { setValue(key, flag); }
    void setInt(const QString &key, qint64 number) { setValue(key, number); }
    void setDouble(const QString &key, double number) { setValue(key, number); }
    void setStringList(const QString &key, const QStringList &list) { setValue(key, list); }

    // The process-wide store; opened at the per-user path on first use unless one was installed.
    static PreferencesStore &instance();
    // Installs the process-wide store (tests install a store over a temporary file).
    static void setInstance(std::unique_ptr<PreferencesStore> store);
    // Opens the store file at path; an absent file is an empty store. A file that
    // cannot be read (not a regular file, not a JSON object) is never overwritten:
    // it is moved to "<path>.unreadable-<time>" (owner only), logged and reported,
    // and the store starts empty. Throws PreferencesError when the file can be
    // neither created nor set aside.
    static std::unique_ptr<PreferencesStore> open(const QString &path);

    // Receives the report of each store file set aside (this one, the
    // connection history; see StoreFile); reports made before a hook is
    // installed are handed to it on installation. Start-up installs it.
    using UnreadableFileHook = std::function<void(const QString &report)>;
    static void setUnreadableFileHook(UnreadableFileHook hook);
};

// In-memory store for tests; failNextWrites makes writes throw.
class MemoryPreferencesStore : public PreferencesStore {
public:
    std::optional<QVariant> value(const QString &key) const override;
    QStringList keys() const override;
    void setValue(const QString &key, const QVariant &value) override;
    void remove(const QString &key) override;

    void setFailWrites(bool fail) { m_failWrites = fail; }

private:
    QVariantMap m_values;
    bool m_failWrites = false;
};

} // namespace solvane::platform
