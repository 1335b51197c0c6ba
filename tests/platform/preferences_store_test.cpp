#include "platform/paths.h"
#include "platform/preferences_store.h"
#include "support/test_env.h"

#include <QFile>
#include <QFileInfo>

using namespace solvane;
using solvane::platform::PreferencesStore;

class PreferencesStoreTest : public test::IsolatedEnvironment {};

TEST_F(PreferencesStoreTest, KeepsTypesAcrossReopen)
{
    {
        auto store = PreferencesStore::open(platform::Paths::preferencesFile());
        store->setBool("flag", true);
        store->setString("text", "true");
        store->setInt("number", 42);
        store->setStringList("list", {"a", "b"});
    }
    auto store = PreferencesStore::open(platform::Paths::preferencesFile());
    EXPECT_EQ(store->getBool("flag"), true);
    EXPECT_EQ(store->getString("text"), QString("true"));
    EXPECT_EQ(store->getInt("number"), 42);
    EXPECT_EQ(store->getStringList("list"), QStringList({"a", "b"}));
}

TEST_F(PreferencesStoreTest, WrongTypeReadsAsAbsent)
{
    preferences().setString("flag", "yes");
    preferences().setBool("text", false);
    EXPECT_FALSE(preferences().getBool("flag").has_value());
    EXPECT_FALSE(preferences().getString("text").has_value());
    EXPECT_FALSE(preferences().getStringList("flag").has_value());
    EXPECT_FALSE(preferences().getInt("missing").has_value());
}

TEST_F(PreferencesStoreTest, FileIsOwnerOnly)
{
    preferences().setString("k", "v");
    const auto permissions = QFileInfo(platform::Paths::preferencesFile()).permissions();
    EXPECT_TRUE(permissions & QFile::ReadOwner);
    EXPECT_FALSE(permissions & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther));
}

TEST_F(PreferencesStoreTest, CorruptFileFailsToOpen)
{
    const QString path = root() + "/corrupt.json";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{not json");
    file.close();
    EXPECT_THROW(PreferencesStore::open(path), platform::PreferencesError);
}

TEST_F(PreferencesStoreTest, RemoveDeletesKey)
{
    preferences().setString("k", "v");
    preferences().remove("k");
    EXPECT_FALSE(preferences().contains("k"));
}
