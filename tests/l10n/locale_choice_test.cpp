// Which table a locale gets, how the system's languages are matched against the
// supported list, the process-wide current locale, and Qt's own texts.
#include "l10n/app_locale.h"
#include "l10n/qt_translations.h"
#include "l10n/supported_locales.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace solvane::l10n {
namespace {

// Qt yields the C locale for a name it does not know, so "xx" below ends as a C locale, not as an
// invalid object.
QLocale locale(const char *name)
{
    return QLocale(QLatin1String(name));
}

// Goes through the strict lookup, which throws for an unsupported language, and does not touch the
// current locale.
QString tableCode(const QLocale &l)
{
    return QLatin1String(lookupAppLocalizations(l).code());
}

TEST(SupportedLocales, ListsTheSixteenLocalesAndFifteenLanguages)
{
    // Only the language part is collected, so Chinese shows up twice. The checks on entries 1 and
    // 2 then tell the simplified locale from the Taiwanese one, and later tests rely on these
    // positions.
    QStringList names;
    for (const QLocale &l : appSupportedLocales())
        names << QLocale::languageToCode(l.language());
    EXPECT_EQ(names.join(u' '), QStringLiteral("en zh zh ja ko ru hi es pt fr de ar tr vi th id"));
    EXPECT_EQ(appSupportedLocales()[2].territory(), QLocale::Taiwan);
    EXPECT_EQ(tableCode(appSupportedLocales()[1]), QStringLiteral("zh"));
    EXPECT_EQ(tableCode(appSupportedLocales()[2]), QStringLiteral("zh_TW"));
    EXPECT_EQ(supportedLanguageCodes().join(u' '), QStringLiteral("ar de en es fr hi id ja ko pt ru th tr vi zh"));
}

TEST(SupportedLocales, SupportDependsOnTheLanguageOnly)
{
    // "in" is the old code for Indonesian, which Qt reads as "id"; it has to count as supported
    // with and without a territory.
    for (const char *name : {"en", "en_GB", "zh_SG", "fr_CA", "ar_SA", "pt_PT", "th", "vi_VN", "in", "in_ID"})
        EXPECT_TRUE(isSupported(locale(name))) << name;
    // "iw" is the old code for Hebrew, listed beside "he" so that both spellings are refused.
    for (const char *name : {"it", "he", "iw", "nl_NL", "C", "xx"})
        EXPECT_FALSE(isSupported(locale(name))) << name;
}

TEST(SupportedLocales, LookupGivesTheTraditionalTableOnlyForChineseInTaiwan)
{
    // Language and territory decide together, not the script: zh_Hant_HK is written in traditional
    // characters and still gets zh, while en_TW stays en.
    const struct {
        const char *locale;
        const char *table;
    } cases[] = {
        {"zh_TW", "zh_TW"}, {"zh_Hant_TW", "zh_TW"}, {"zh", "zh"}, {"zh_CN", "zh"},
        {"zh_HK", "zh"},    {"zh_Hant_HK", "zh"},    {"zh_SG", "zh"}, {"zh_MO", "zh"},
        {"en_TW", "en"},    {"ja", "ja"},            {"in", "id"}, {"id_ID", "id"},
        {"pt_BR", "pt"},    {"pt_PT", "pt"},         {"fr_CA", "fr"}, {"ar_EG", "ar"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(tableCode(locale(c.locale)), QLatin1String(c.table)) << c.locale;

    const AppLocalizations &traditional = lookupAppLocalizations(locale("zh_TW"));
    EXPECT_EQ(traditional.disconnect(), QStringLiteral("斷開"));
    EXPECT_EQ(traditional.connectionHistory(), QStringLiteral("歷史連線記錄"));
    // This key has no traditional text, so even the zh_TW table answers with simplified
    // characters.
    EXPECT_EQ(traditional.removingDevice(), QStringLiteral("正在移除设备..."));
    EXPECT_EQ(lookupAppLocalizations(locale("in")).connect(), QStringLiteral("Hubungkan"));
}

TEST(SupportedLocales, LookupOfAnUnsupportedLanguageRaisesTheLoaderError)
{
    // Written as try and catch because the message is examined too. FAIL() leaves the test if
    // nothing was thrown.
    try {
        lookupAppLocalizations(locale("it_IT"));
        FAIL() << "no error";
    } catch (const UnsupportedLocaleError &error) {
        const QString message = QString::fromStdString(error.what());
        EXPECT_TRUE(message.startsWith(
            QStringLiteral("AppLocalizations.delegate failed to load unsupported locale \"it_IT\". ")))
            << error.what();
        EXPECT_TRUE(message.contains(QStringLiteral("generation tool"))) << error.what();
    }
}

TEST(SupportedLocales, PreferredLanguagesResolveAgainstTheSupportedList)
{
    // Preferences are tried in order: it, nl, de_AT skips two unsupported languages and ends at
    // de. A later entry can still win within one language: zh_HK, zh_TW gives zh_TW, though zh_HK
    // alone would settle on zh. Across languages the earlier one stays, so fr_CA, zh_TW gives fr.
    const struct {
        std::vector<const char *> preferred;
        const char *expected;
    } cases[] = {
        {{}, "en"},
        {{"it"}, "en"},
        {{"C"}, "en"},
        {{"it", "nl", "de_AT"}, "de"},
        {{"zh_TW"}, "zh_TW"},
        {{"zh_Hant_TW", "zh_TW", "zh"}, "zh_TW"},
        {{"zh_HK", "zh_TW"}, "zh_TW"},
        {{"zh_HK", "zh_Hant_HK"}, "zh"},
        {{"zh_CN", "en"}, "zh"},
        {{"fr_CA", "zh_TW"}, "fr"},
        {{"ja_JP", "ko"}, "ja"},
        {{"in"}, "id"},
        {{"en_TW"}, "en"},
    };
    for (const auto &c : cases) {
        QList<QLocale> preferred;
        for (const char *name : c.preferred)
            preferred << locale(name);
        const QLocale resolved = resolveAppLocale(preferred);
        // The result must be an entry of the supported list and not the preference itself; de_AT,
        // for example, must come back as the listed German locale.
        EXPECT_TRUE(appSupportedLocales().contains(resolved)) << c.expected;
        EXPECT_EQ(tableCode(resolved), QLatin1String(c.expected)) << c.expected;
    }
    // The system's languages differ between machines, so only membership in the list can be
    // checked.
    EXPECT_TRUE(appSupportedLocales().contains(systemAppLocale()));
}

class CurrentLocale : public ::testing::Test {
protected:
    // The current locale outlives a test because it belongs to the process. Resetting it here,
    // where it runs even after a fatal assertion, keeps other tests independent of the last locale
    // set.
    void TearDown() override { setAppLocale(locale("en")); }
};

TEST_F(CurrentLocale, ViewsReadTheTableOfTheLocaleLastSet)
{
    setAppLocale(locale("zh_TW"));
    EXPECT_STREQ(appL10n().code(), "zh_TW");
    EXPECT_EQ(appLocale(), locale("zh_TW"));
    EXPECT_EQ(appL10n().disconnect(), QStringLiteral("斷開"));

    setAppLocale(locale("ja"));
    EXPECT_EQ(appL10n().connect(), QStringLiteral("接続"));
    // Toolbox has only English and Chinese texts, so the Japanese table shows the English one next
    // to its own "接続".
    EXPECT_EQ(appL10n().toolbox(), QStringLiteral("Toolbox"));

    // A regional variant settles on its supported locale.
    setAppLocale(locale("zh_HK"));
    EXPECT_STREQ(appL10n().code(), "zh");
    EXPECT_EQ(appLocale(), appSupportedLocales()[1]);

    setAppLocale(locale("in"));
    EXPECT_STREQ(appL10n().code(), "id");

    // Unsupported languages end in English rather than failing.
    setAppLocale(locale("it"));
    EXPECT_STREQ(appL10n().code(), "en");
    EXPECT_EQ(appLocale(), appSupportedLocales().front());
}

class QtOwnTexts : public ::testing::Test {
protected:
    // Qt's texts and the layout direction are application-wide, so each test hands them back in
    // English.
    void TearDown() override { applyQtLocale(locale("en")); }

    // translate() returns the source text when no installed catalogue has an entry, so "Cancel"
    // can mean that nothing translated it.
    static QString cancelButton() { return QCoreApplication::translate("QPlatformTheme", "Cancel"); }
};

TEST_F(QtOwnTexts, FollowTheLocaleAndReplaceEachOther)
{
    EXPECT_TRUE(applyQtLocale(locale("de")));
    EXPECT_EQ(cancelButton(), QStringLiteral("Abbrechen"));
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);

    EXPECT_TRUE(applyQtLocale(locale("zh_TW")));
    EXPECT_EQ(cancelButton(), QStringLiteral("取消"));

    // Qt ships no Thai catalogue: its texts fall back to English, not to the last language.
    EXPECT_FALSE(applyQtLocale(locale("th")));
    // The Chinese catalogue was active just before; "取消" here would mean that it was never
    // removed.
    EXPECT_EQ(cancelButton(), QStringLiteral("Cancel"));
}

TEST_F(QtOwnTexts, ArabicLaysTheApplicationOutRightToLeft)
{
    applyQtLocale(locale("ar"));
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);
    // Switching back is part of the test: the direction must follow each change and not stick at
    // right to left.
    applyQtLocale(locale("en"));
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
}

} // namespace
} // namespace solvane::l10n
