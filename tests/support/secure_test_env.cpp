/*
 * Resets the process-wide security objects around each test, offers a preferences store that fails
 * on chosen keys, and loads the crypto vectors once.
 */
#include "support/secure_test_env.h"

#include "security/api_config.h"
#include "security/key_manager.h"
#include "security/secure_storage.h"

#include <QCoreApplication>
#include <QFile>
#include <QThreadPool>

namespace solvane::test {

void SecureEnvironment::SetUp()
{
    IsolatedEnvironment::SetUp();
    restart();
}

void SecureEnvironment::TearDown()
{
    // The reset comes before the base TearDown, which takes the preferences store away and drops
    // the root override, so pending work still finishes against this test's data.
    restart();
    IsolatedEnvironment::TearDown();
}

void SecureEnvironment::restart()
{
    // A key pair still being made in a worker resumes into the manager that
    // asked for it: it finishes before that manager goes.
    QThreadPool::globalInstance()->waitForDone();
    // waitForDone only ends the pool's tasks; what they posted to this thread runs in these two
    // calls, before the objects are reset.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    security::SecureStorage::resetInstance();
    security::KeyManager::resetInstance();
    security::ApiConfig::resetSharedState();
}

void FaultyPreferencesStore::setValue(const QString &key, const QVariant &value)
{
    if (failWritesOf.contains(key))
        throw platform::PreferencesError("write refused");
    m_store.setValue(key, value);
}

void FaultyPreferencesStore::remove(const QString &key)
{
    if (failRemovalsOf.contains(key))
        throw platform::PreferencesError("removal refused");
    m_store.remove(key);
}

// Call it after SetUp, which installs a file-backed store in the same slot; values written there
// are not carried over.
FaultyPreferencesStore &FaultyPreferencesStore::install()
{
    auto store = std::make_unique<FaultyPreferencesStore>();
    auto &installed = *store;
    platform::PreferencesStore::setInstance(std::move(store));
    return installed;
}

const util::Json &cryptoVectors()
{
    static const util::Json vectors = [] {
        QFile file(QStringLiteral(SOLVANE_SOURCE_DIR "/tests/fixtures/crypto_vectors/vectors.json"));
        // A missing or unparsable file yields an empty object, kept for the rest of the process.
        if (!file.open(QIODevice::ReadOnly))
            return util::Json::object();
        return util::parseJson(file.readAll().toStdString()).value_or(util::Json::object());
    }();
    return vectors;
}

QByteArray hexField(const util::Json &object, const char *key)
{
    return QByteArray::fromHex(QByteArray::fromStdString(object.at(key).get<std::string>()));
}

} // namespace solvane::test
