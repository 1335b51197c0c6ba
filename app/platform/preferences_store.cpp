#include "platform/preferences_store.h"

#include "platform/paths.h"
#include "platform/store_file.h"
#include "util/json.h"
#include "util/logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>
#include <limits>

namespace solvane::platform {
namespace {

const QString kTag = QStringLiteral("Preferences");
constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;

// The preferences file is a flat JSON object: unlike INI it keeps booleans,
// integers and lists apart, so a value of the wrong type can be told from a good one.
bool parseJsonFile(const QByteArray &bytes, QSettings::SettingsMap &map)
{
    if (bytes.trimmed().isEmpty())
        return true;
    const auto json = util::parseJson(bytes.toStdString());
    if (!json || !json->is_object())
        return false;
    for (auto it = json->begin(); it != json->end(); ++it)
        map.insert(util::fromStd(it.key()), util::jsonToVariant(it.value()));
    return true;
}

bool readJsonFile(QIODevice &device, QSettings::SettingsMap &map) { return parseJsonFile(device.readAll(), map); }

bool writeJsonFile(QIODevice &device, const QSettings::SettingsMap &map)
{
    util::Json object = util::Json::object();
    for (auto it = map.begin(); it != map.end(); ++it)
        object[util::toStd(it.key())] = util::variantToJson(it.value());
    const std::string text = object.dump(2);
    return device.write(text.data(), qint64(text.size())) == qint64(text.size());
}

QSettings::Format jsonFormat()
{
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("json"), readJsonFile, writeJsonFile);
    return format;
}

// Why the file at path cannot be read as a store; none when it reads or is absent.
std::optional<QString> unreadableReason(const QString &path)
{
    const StoreFile::Contents contents = StoreFile::read(path);
    if (contents.unreadable)
        return contents.unreadable;
    QSettings::SettingsMap map;
    if (contents.bytes && !parseJsonFile(*contents.bytes, map))
        return QStringLiteral("not a JSON object");
    return std::nullopt;
}

// Moves an unreadable store file out of the way, whole, so that no write of
// the new store replaces what the user had; throws when it cannot be moved.
void setAside(const QString &path, const QString &reason)
{
    try {
        const QString target = StoreFile::setAside(path);
        StoreFile::reportSetAside(kTag, QStringLiteral("preferences file"), reason, target);
    } catch (const StoreFileError &error) {
        throw PreferencesError(error.what());
    }
}

class SettingsFileStore : public PreferencesStore {
public:
    explicit SettingsFileStore(const QString &path)
        : m_path(path)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (const auto reason = unreadableReason(path))
            setAside(path, *reason);
        openSettings();
        if (m_settings->status() != QSettings::NoError) {
            // Read by the check above but not by Qt: set aside all the same, as a
            // later write would otherwise replace the file with Qt's empty read.
            m_settings.reset();
            setAside(path, QStringLiteral("refused by the settings reader"));
            openSettings();
            if (m_settings->status() != QSettings::NoError)
                throw PreferencesError("cannot read preferences file " + path.toStdString());
        }
    }

    std::optional<QVariant> value(const QString &key) const override
    {
        if (!m_settings->contains(key))
            return std::nullopt;
        return m_settings->value(key);
    }

    QStringList keys() const override { return m_settings->allKeys(); }

    void setValue(const QString &key, const QVariant &value) override
    {
        m_settings->setValue(key, value);
        flush();
    }

    void remove(const QString &key) override
    {
        m_settings->remove(key);
        flush();
    }

private:
    void openSettings()
    {
        if (!QFile::exists(m_path)) {
            QFile file(m_path);
            if (!file.open(QIODevice::WriteOnly))
                throw PreferencesError("cannot create preferences file " + m_path.toStdString());
        }
        QFile::setPermissions(m_path, kOwnerOnly);
        m_settings = std::make_unique<QSettings>(m_path, jsonFormat());
    }

    void flush()
    {
        m_settings->sync();
        QFile::setPermissions(m_path, kOwnerOnly);
        if (m_settings->status() != QSettings::NoError)
            throw PreferencesError("cannot write preferences file " + m_path.toStdString());
    }

    QString m_path;
    std::unique_ptr<QSettings> m_settings;
};

std::unique_ptr<PreferencesStore> &storeSlot()
{
    static std::unique_ptr<PreferencesStore> store;
    return store;
}

bool isTextList(const QVariant &value)
{
    if (value.typeId() == QMetaType::QStringList)
        return true;
    if (value.typeId() != QMetaType::QVariantList)
        return false;
    const QVariantList list = value.toList();
    return std::all_of(list.begin(), list.end(),
                       [](const QVariant &item) { return item.typeId() == QMetaType::QString; });
}

} // namespace

std::optional<QString> PreferencesStore::getString(const QString &key) const
{
    const auto stored = value(key);
    if (!stored || stored->typeId() != QMetaType::QString)
        return std::nullopt;
    return stored->toString();
}

std::optional<bool> PreferencesStore::getBool(const QString &key) const
{
    const auto stored = value(key);
    if (!stored || stored->typeId() != QMetaType::Bool)
        return std::nullopt;
    return stored->toBool();
}

std::optional<qint64> PreferencesStore::getInt(const QString &key) const
{
    const auto stored = value(key);
    if (!stored)
        return std::nullopt;
    switch (stored->typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
        return stored->toLongLong();
    case QMetaType::ULongLong:
        // A value beyond the signed range is no integer of this store's type.
        if (stored->toULongLong() > quint64(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return stored->toLongLong();
    default:
        return std::nullopt;
    }
}

std::optional<double> PreferencesStore::getDouble(const QString &key) const
{
    const auto stored = value(key);
    if (!stored)
        return std::nullopt;
    switch (stored->typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
        return stored->toDouble();
    default:
        return std::nullopt;
    }
}

std::optional<QStringList> PreferencesStore::getStringList(const QString &key) const
{
    const auto stored = value(key);
    if (!stored || !isTextList(*stored))
        return std::nullopt;
    return stored->toStringList();
}

PreferencesStore &PreferencesStore::instance()
{
    // Opened once and shared; a failed open throws and the next call tries again.
    // Reports go out once the slot holds the store: a hook may read preferences.
    if (!storeSlot())
        storeSlot() = std::make_unique<SettingsFileStore>(Paths::preferencesFile());
    StoreFile::deliverReports();
    return *storeSlot();
}

void PreferencesStore::setInstance(std::unique_ptr<PreferencesStore> store)
{
    storeSlot() = std::move(store);
}

std::unique_ptr<PreferencesStore> PreferencesStore::open(const QString &path)
{
    auto store = std::make_unique<SettingsFileStore>(path);
    StoreFile::deliverReports();
    return store;
}

void PreferencesStore::setUnreadableFileHook(UnreadableFileHook hook)
{
    StoreFile::setUnreadableFileHook(std::move(hook));
}

std::optional<QVariant> MemoryPreferencesStore::value(const QString &key) const
{
    const auto it = m_values.find(key);
    if (it == m_values.end())
        return std::nullopt;
    return *it;
}

QStringList MemoryPreferencesStore::keys() const { return m_values.keys(); }

void MemoryPreferencesStore::setValue(const QString &key, const QVariant &value)
{
    if (m_failWrites)
        throw PreferencesError("write refused");
    m_values.insert(key, value);
}

void MemoryPreferencesStore::remove(const QString &key)
{
    if (m_failWrites)
        throw PreferencesError("write refused");
    m_values.remove(key);
}

} // namespace solvane::platform
