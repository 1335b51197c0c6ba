#pragma once

#include "platform/preferences_store.h"
#include "support/test_env.h"
#include "util/json.h"

#include <QSet>
#include <QString>

namespace solvane::test {

// A test environment whose process-wide secure storage, key manager and token
// store start afresh, as in a new process; restart() begins another "process"
// over the same preferences.
class SecureEnvironment : public IsolatedEnvironment {
protected:
    void SetUp() override;
    void TearDown() override;
    static void restart();
};

// A preferences store that refuses writes or removals of chosen keys, to cut an
// operation short between two of its steps.
class FaultyPreferencesStore : public platform::PreferencesStore {
public:
    std::optional<QVariant> value(const QString &key) const override { return m_store.value(key); }
    QStringList keys() const override { return m_store.keys(); }
    void setValue(const QString &key, const QVariant &value) override;
    void remove(const QString &key) override;

    QSet<QString> failWritesOf;
    QSet<QString> failRemovalsOf;

    // Installs a new one as the process-wide store; it stays owned by the store slot.
    static FaultyPreferencesStore &install();

private:
    platform::MemoryPreferencesStore m_store;
};

// The vectors computed by crypto_vectors/make_vectors.py.
const util::Json &cryptoVectors();
QByteArray hexField(const util::Json &object, const char *key);

} // namespace solvane::test
