// Walks the whole key inventory through every table: each key exists with its
// kind, has a text everywhere, and falls back exactly as its kind says.
#include "l10n/app_localizations.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

#include <map>

namespace solvane::l10n {
namespace {

// A text of its own in each of the sixteen tables.
const char *const kFullKeys = R"(
    disconnect connect noServersAvailable connecting testLatency disconnected selectNodeTitle connected
    history trafficUpload trafficDownload theme lightMode darkMode privacyPolicy termsOfService language
    followSystem newVersionAvailable updateRequired quit checkForUpdates alreadyUpToDate later settings
    cancel error success confirm copiedToClipboard retry networkError optional remove save loading
    copyLink refresh resetPassword password login register newPassword logoutLabel email forgotPassword
    verificationCode sendCode backToLogin profile basicInfo balance expireDate addSubscription
    subscription totalTraffic usedTraffic subscriptionUrlLabel updateSubscription remainingTraffic
    purchaseFailed payment subscriptionPeriod couponOptional buyNow globalPremiumNodes invite inviteCode
    announcement)";

// English and simplified Chinese, plus a traditional text of their own.
const char *const kTwoLanguageTraditionalKeys = R"(
    node nodesCount upload download connectionHistory duration noLocalConnectionRecords localRecordsNote
    accessedDomains server protocol transport total connectionLog)";

// English and simplified Chinese only.
const char *const kTwoLanguageKeys = R"(
    latencyTestCompleted ruleMode smartConnectLabel globalMode nodes searchNodes refreshNodes
    selectRouteFirst availableRoutes clearAll clearHistoryConfirm disclaimer operationFailed date
    copiedToClipboardShort fetchFailed active expired unknownError yes no pleaseEnterPassword rememberMe
    passwordTooShort confirmPassword passwordsDoNotMatch loggedInElsewhere helpCenter accountSettings
    accountManagement helpAndSupport deleteAccount deleteAccountConfirm deleteAccountWarning permanent
    unlimited bandwidthLimit remaining daysSuffix used trafficUsage orderHistory planStore
    noPlansAvailable processing purchaseSuccessful enterCouponCode shareInviteLinkLabel
    friendRegistersViaLink inviteCount conversionRate totalEarnings availableBalance pending
    nextSettlement generationFailed inviteStatistics myInviteCode exclusiveInviteCode inviteInstructions
    shareInviteLinkHint friendRegisters getRewards rewardOnFriendPurchase generateNewCode
    inviteCodeGenerated systemAnnouncements serviceStatus noAnnouncements viewMore removeDeviceConfirm
    deviceKickedMessage removingDevice deviceManagement deviceListFailed removeDeviceTitle devicesSuffix lastActivity
    offline online currentDevice removedDevicesOffline removeOldDevicesTip multiDeviceTip
    autoRegisterTip deviceManagementTips noDeviceRecords registeredDevices onlineCount onlineDevices
    unlimitedDevices maxDevices removeDeviceFailed deviceRemoved notDetected result toolbox
    startDiagnosis startCheck startSpeedTest startLookup elapsed timeout startTcping target
    flushDnsCacheButton startPing verificationFailed tools dnsFlushFailed highRisk localAddress
    publicAddress dnsAvailable recommendations wifiTip1 wifiTip2 wifiTip3 wifiTip4
    speedTestRequestFailed speedTestInsufficientData downloadSpeed downloadedData mode speedTestFailed
    enterDomainHint enterHostHint host port pleaseEnterDomain domain command dnsLookupFailed
    dnsFlushUnsupported dnsFlushed dnsFlushAdminTip verification pleaseEnterHost pingSucceeded
    pingFailed pleaseEnterValidHostPort tcpingFailed tcpingSuccessCount min avg max tapToShowResults
    riskRating mediumRisk lowRisk notWifi failedWithReason diagnosisTime dnsTest publicIp localIpv4
    networkType other bluetoothNetwork ethernet mobileNetwork speedModeAccurate speedModeStandard
    speedModeQuick speedMode dnsCacheFlush dnsLookup wifiSecurityCheck networkDiagnosis toolsSubtitle
    speedTest)";

// Keys the client adds to the inventory, English and simplified Chinese only.
const char *const kAddedTwoLanguageKeys = "updateCheckFailed";

// Keys the client adds to the inventory, with a text of their own in each table.
const char *const kAddedFullKeys = "announcementNotifications";

// The same text in every table.
const char *const kSingleTextKeys = "auto vpn wifi tcping ping";

// The keys whose values are joined into a sentence, with their number of values.
const std::map<QString, int> kSentenceKeys = {
    {"removeDeviceConfirm", 1}, {"operationFailed", 1}, {"nodesCount", 1}, {"verificationFailed", 2},
    {"dnsFlushFailed", 1}, {"speedTestRequestFailed", 1}, {"speedTestFailed", 1}, {"dnsLookupFailed", 1},
    {"verification", 2}, {"pingSucceeded", 2}, {"pingFailed", 1}, {"tcpingFailed", 1},
    {"tcpingSuccessCount", 2}, {"tapToShowResults", 1}, {"failedWithReason", 1}, {"lastActivity", 1},
    {"onlineCount", 1}, {"maxDevices", 1}, {"deviceRemoved", 1},
};

// The tables that show English for a two-language key.
const QStringList kEnglishFallbackTables = {"ja", "ko", "ru", "hi", "es", "pt", "fr", "de",
                                            "ar", "tr", "vi", "th", "id"};

// Full keys whose translation is written like the English word in that language.
const QSet<QString> kCognates = {"error/es", "optional/de", "email/fr", "email/id", "email/ru", "email/vi"};

// What the lists above demand of one key, to be compared with the KeyInfo the generated class
// reports for it.
struct Expected {
    KeyKind kind;
    // Whether zh_TW has a text of its own. It is compared for two-language keys only; for the
    // other kinds the false is just a filler.
    bool traditional;
};

// Turns one of the lists above into separate names. The raw strings begin with a line break and
// indent each line, so splitting at any run of whitespace and skipping empty parts is what keeps
// blank names out of the inventory.
QStringList words(const char *list)
{
    return QString::fromLatin1(list).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

// Merges the lists into one map from name to expectation. A name listed twice raises no error
// here: the later list overwrites the earlier one and the map ends up one entry short, which the
// size check in the first test notices.
std::map<QString, Expected> expectedInventory()
{
    std::map<QString, Expected> inventory;
    for (const QString &key : words(kFullKeys))
        inventory[key] = {KeyKind::full, false};
    // The only list whose keys must carry a traditional text; moving a key to or from it changes
    // what is expected of zh_TW in two tests.
    for (const QString &key : words(kTwoLanguageTraditionalKeys))
        inventory[key] = {KeyKind::twoLanguage, true};
    for (const QString &key : words(kTwoLanguageKeys))
        inventory[key] = {KeyKind::twoLanguage, false};
    for (const QString &key : words(kAddedTwoLanguageKeys))
        inventory[key] = {KeyKind::twoLanguage, false};
    for (const QString &key : words(kAddedFullKeys))
        inventory[key] = {KeyKind::full, false};
    for (const QString &key : words(kSingleTextKeys))
        inventory[key] = {KeyKind::singleText, false};
    return inventory;
}

// Matches the exact table code, so "zh" never yields zh_TW. An unknown code throws, which fails
// the test with the code named in the message.
const AppLocalizations &tableNamed(const QString &code)
{
    for (const AppLocalizations *table : AppLocalizations::tables()) {
        if (code == QLatin1String(table->code()))
            return *table;
    }
    throw std::runtime_error("no table " + code.toStdString());
}

TEST(TranslationInventory, GeneratedKeysAreExactlyTheInventoryWithTheirKinds)
{
    const auto inventory = expectedInventory();
    // The total is written out because a duplicate name would otherwise vanish in the map. Adding
    // or removing a key means changing its list and this number together.
    ASSERT_EQ(inventory.size(), 261u) << "a key is listed twice in the expected inventory";

    QSet<QString> generated;
    // Checks the generated keys against the inventory; the loop after it goes the other way. Both
    // are needed, since this one cannot see a key that was never generated.
    for (const KeyInfo &key : AppLocalizations::keys()) {
        const QString name = QLatin1String(key.name);
        // The set is asked before the name is inserted, so a second member with the same name is
        // reported at its second appearance.
        EXPECT_FALSE(generated.contains(name)) << name.toStdString() << " is generated twice";
        generated.insert(name);
        const auto expected = inventory.find(name);
        if (expected == inventory.end()) {
            ADD_FAILURE() << name.toStdString() << " is not in the inventory";
            // There is no expectation to read for an unknown name, and going on would dereference
            // the end iterator.
            continue;
        }
        EXPECT_EQ(key.kind, expected->second.kind) << name.toStdString();
        // The traditional flag is asserted for this kind alone, because the lists record nothing
        // about it for full and single-text keys.
        if (key.kind == KeyKind::twoLanguage) {
            EXPECT_EQ(key.hasTraditionalText, expected->second.traditional) << name.toStdString();
        }
        const auto sentence = kSentenceKeys.find(name);
        // A key outside kSentenceKeys must take no values at all, so a placeholder added to a
        // plain text shows up here. The count covers every parameter, shown or not:
        // tcpingSuccessCount has 2 although its text places one.
        EXPECT_EQ(key.parameterCount, sentence == kSentenceKeys.end() ? 0 : sentence->second) << name.toStdString();
    }
    // The second direction: a name in the lists without a generated member is reported here.
    for (const auto &[name, expected] : inventory)
        EXPECT_TRUE(generated.contains(name)) << name.toStdString() << " has no member";
}

TEST(TranslationInventory, TablesAreTheSixteenLanguagesInSupportedOrder)
{
    // The same order as the supported locales, but with full table codes, so the two Chinese
    // tables appear as zh and zh_TW and swapping them would be noticed.
    QStringList codes;
    for (const AppLocalizations *table : AppLocalizations::tables())
        codes << QLatin1String(table->code());
    EXPECT_EQ(codes.join(u' '), QStringLiteral("en zh zh_TW ja ko ru hi es pt fr de ar tr vi th id"));
}

TEST(TranslationInventory, EveryKeyHasATextInEveryTable)
{
    for (const AppLocalizations *table : AppLocalizations::tables()) {
        // One index serves both text() and keys(), which is how the failure message can name the
        // key whose text is missing.
        for (int key = 0; key < AppLocalizations::kKeyCount; ++key) {
            // Trimming makes a text of spaces alone count as missing. It works on a copy for the
            // check only, so suffixes that start with a space, such as " days", still pass.
            EXPECT_FALSE(table->text(key).trimmed().isEmpty())
                << table->code() << " has no text for " << AppLocalizations::keys()[key].name;
        }
    }
}

// Derives the expected relation between tables from each key's kind instead of listing texts, so a
// new key is covered as soon as it is generated.
TEST(TranslationInventory, EachKindFallsBackAsItSays)
{
    const AppLocalizations &en = tableNamed("en");
    const AppLocalizations &zh = tableNamed("zh");
    const AppLocalizations &zhTw = tableNamed("zh_TW");
    for (int key = 0; key < AppLocalizations::kKeyCount; ++key) {
        const KeyInfo &info = AppLocalizations::keys()[key];
        const std::string name = info.name;
        // A kind without a case here would pass through the loop unchecked, so a new KeyKind needs
        // its own rule in this switch.
        switch (info.kind) {
        case KeyKind::singleText:
            // English serves as the reference; if every table equals it, all of them are equal to
            // each other.
            for (const AppLocalizations *table : AppLocalizations::tables())
                EXPECT_EQ(table->text(key), en.text(key)) << name << " in " << table->code();
            break;
        case KeyKind::twoLanguage:
            // Equal texts would mean that one language was copied into the other. The fallback
            // checks below could not reveal that, since they compare each table with its own
            // source.
            EXPECT_NE(en.text(key), zh.text(key)) << name;
            // The thirteen tables other than en, zh and zh_TW must repeat the English text
            // exactly, so even a good translation in one of them is a failure for this kind.
            for (const QString &code : kEnglishFallbackTables)
                EXPECT_EQ(tableNamed(code).text(key), en.text(key)) << name << " in " << code.toStdString();
            // Without a text of its own, zh_TW falls back to simplified Chinese and not to
            // English. With one, the two must differ: server reads "伺服器" against "服务器". A
            // traditional text identical to the simplified one therefore fails.
            if (info.hasTraditionalText)
                EXPECT_NE(zhTw.text(key), zh.text(key)) << name;
            else
                EXPECT_EQ(zhTw.text(key), zh.text(key)) << name;
            break;
        case KeyKind::full:
            // zh_TW is left out of the comparison for full keys, because some words are written
            // alike in both scripts, as cancel is with "取消".
            EXPECT_NE(en.text(key), zh.text(key)) << name;
            // The same thirteen tables, used here for the opposite rule: a text equal to the
            // English one counts as untranslated.
            for (const QString &code : kEnglishFallbackTables) {
                // Exceptions are named as key/table. French email is "Email", exactly like
                // English, so "email/fr" is listed; German "E-Mail" differs in spelling and needs
                // no entry. The comparison is case-sensitive.
                if (kCognates.contains(QLatin1String(info.name) + u'/' + code))
                    continue;
                EXPECT_NE(tableNamed(code).text(key), en.text(key))
                    << name << " is not translated into " << code.toStdString();
            }
            break;
        }
    }
}

TEST(TranslationInventory, TextsQuotedForEveryLanguageAreKept)
{
    // Two texts for each of the sixteen tables, compared literally. This catches texts stored
    // under the wrong language, which the rules about equal and different texts above cannot
    // detect.
    struct Row {
        const char *code;
        const char *disconnect;
        const char *email;
    };
    const Row rows[] = {
        {"ar", "قطع الاتصال", "البريد الإلكتروني"},
        {"de", "Trennen", "E-Mail"},
        {"en", "Disconnect", "Email"},
        {"es", "Desconectar", "Correo"},
        {"fr", "Déconnecter", "Email"},
        {"hi", "डिस्कनेक्ट करें", "ईमेल"},
        {"id", "Putuskan", "Email"},
        {"ja", "切断", "メールアドレス"},
        {"ko", "연결 해제", "이메일"},
        {"pt", "Desconectar", "E-mail"},
        {"ru", "Отключить", "Email"},
        {"th", "ตัดการเชื่อมต่อ", "อีเมล"},
        {"tr", "Bağlantıyı Kes", "E-posta"},
        {"vi", "Ngắt kết nối", "Email"},
        {"zh_TW", "斷開", "郵箱"},
        {"zh", "断开", "邮箱"},
    };
    // Tables are looked up by code, so the order of the rows does not matter.
    for (const Row &row : rows) {
        const AppLocalizations &table = tableNamed(QLatin1String(row.code));
        // The expected strings hold UTF-8 bytes and must be decoded as such; read as Latin-1,
        // every non-ASCII text would come out wrong.
        EXPECT_EQ(table.disconnect(), QString::fromUtf8(row.disconnect)) << row.code;
        EXPECT_EQ(table.email(), QString::fromUtf8(row.email)) << row.code;
    }

    // Upload and download are checked as a pair in Spanish, French and Japanese, so exchanging the
    // two texts in one of these tables would fail.
    EXPECT_EQ(tableNamed("es").trafficUpload(), QStringLiteral("Subida"));
    EXPECT_EQ(tableNamed("es").trafficDownload(), QStringLiteral("Bajada"));
    EXPECT_EQ(tableNamed("fr").trafficUpload(), QStringLiteral("Téléversement"));
    EXPECT_EQ(tableNamed("fr").trafficDownload(), QStringLiteral("Téléchargement"));
    EXPECT_EQ(tableNamed("ja").trafficUpload(), QStringLiteral("アップロード"));
    EXPECT_EQ(tableNamed("ja").trafficDownload(), QStringLiteral("ダウンロード"));
    EXPECT_EQ(tableNamed("hi").remove(), QStringLiteral("हटाएं"));
    EXPECT_EQ(tableNamed("ar").refresh(), QStringLiteral("تحديث"));
    EXPECT_EQ(tableNamed("hi").refresh(), QStringLiteral("रिफ़्रेश"));
    EXPECT_EQ(tableNamed("id").refresh(), QStringLiteral("Segarkan"));
    EXPECT_EQ(tableNamed("ru").refresh(), QStringLiteral("Обновить"));
    // A label of several words, compared whole, so its wording and capitals are fixed along with
    // its meaning.
    EXPECT_EQ(tableNamed("de").checkForUpdates(), QStringLiteral("Nach Updates suchen"));
    // Back to the sign-in page, not "sign in again".
    EXPECT_EQ(tableNamed("es").backToLogin(), QStringLiteral("Volver al inicio de sesión"));
}

TEST(TranslationInventory, ChineseTablesKeepTheirOwnWording)
{
    // The two Chinese tables are read side by side, because zh_TW may use a different word and not
    // just other characters: logging out is "退出登录" in one and "登出" in the other.
    const AppLocalizations &zh = tableNamed("zh");
    const AppLocalizations &zhTw = tableNamed("zh_TW");
    EXPECT_EQ(zh.logoutLabel(), QStringLiteral("退出登录"));
    EXPECT_EQ(zhTw.logoutLabel(), QStringLiteral("登出"));
    EXPECT_EQ(zh.server(), QStringLiteral("服务器"));
    EXPECT_EQ(zhTw.server(), QStringLiteral("伺服器"));
    EXPECT_EQ(zhTw.connectionHistory(), QStringLiteral("歷史連線記錄"));
    // Written alike in both scripts: the traditional table shows the simplified text.
    EXPECT_EQ(zhTw.cancel(), QStringLiteral("取消"));
    EXPECT_EQ(zhTw.darkMode(), QStringLiteral("深色模式"));
    EXPECT_EQ(zh.followSystem(), QStringLiteral("跟随系统"));
    // English uses the short "System" although the key and the Chinese text both say "follow";
    // making them match word for word would break this check.
    EXPECT_EQ(tableNamed("en").followSystem(), QStringLiteral("System"));
}

TEST(TranslationInventory, LayoutCharactersSurvive)
{
    const AppLocalizations &en = tableNamed("en");
    const AppLocalizations &zh = tableNamed("zh");
    // The \n is a real line break in the expected text, so a backslash and an n left unconverted
    // in the generated string would fail.
    EXPECT_EQ(en.notWifi(), QStringLiteral("Current connection is not Wi-Fi.\nSwitch to Wi-Fi and run again."));
    // Only the number of breaks is checked for Chinese; its wording is free to change, but it must
    // stay in two lines.
    EXPECT_EQ(zh.notWifi().count(u'\n'), 1);
    // The leading space is part of the text and separates it from whatever is put in front. A
    // generator that trimmed its input would lose it.
    EXPECT_EQ(en.devicesSuffix(), QStringLiteral(" devices"));
    EXPECT_EQ(en.daysSuffix(), QStringLiteral(" days"));
    // The Chinese suffix carries no space, so code that joins it must not count on one.
    EXPECT_EQ(zh.daysSuffix(), QStringLiteral("天"));
    // auto and register are C++ keywords, so their members end in an underscore. The names
    // reported by keys() stay without it, which is why the inventory lists them plainly.
    EXPECT_EQ(en.auto_(), QStringLiteral("Auto"));
    EXPECT_EQ(zh.register_(), QStringLiteral("注册"));
}

} // namespace
} // namespace solvane::l10n
