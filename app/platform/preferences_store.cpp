#include "platform/preferences_store.h"

#include "platform/paths.h"
#include "util/json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>

namespace solvane::platform {
namespace {

// The preferences file is a flat JSON object: unlike INI it keeps booleans,
// integers and lists apart, so a value of the wrong type can be told from a good one.
bool readJsonFile(QIODevice &device, QSettings::SettingsMap &map)
{
    const QByteArray bytes = device.readAll();
    if (bytes.trimmed().isEmpty())
        return true;
    const auto json = util::parseJson(bytes.toStdString());
    if (!json || !json->is_object())
        return false;
    for (auto it = json->begin(); it != json->end(); ++it)
        map.insert(util::fromStd(it.key()), util::jsonToVariant(it.value()));
    return true;
}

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

constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;

class SettingsFileStore : public PreferencesStore {
public:
    explicit SettingsFileStore(const QString &path)
        : m_path(path)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (!QFile::exists(path)) {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly))
                throw PreferencesError("cannot create preferences file " + path.toStdString());
        }
        QFile::setPermissions(path, kOwnerOnly);
        m_settings = std::make_unique<QSettings>(path, jsonFormat());
        if (m_settings->status() != QSettings::NoError)
            throw PreferencesError("cannot read preferences file " + path.toStdString());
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
    case QMetaType::ULongLong:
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
    if (!storeSlot())
        storeSlot() = open(Paths::preferencesFile());
    return *storeSlot();
}

void PreferencesStore::setInstance(std::unique_ptr<PreferencesStore> store)
{
    storeSlot() = std::move(store);
}

std::unique_ptr<PreferencesStore> PreferencesStore::open(const QString &path)
{
    return std::make_unique<SettingsFileStore>(path);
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
