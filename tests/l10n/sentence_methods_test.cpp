// The nineteen sentence methods: every table places every value, numbers are
// plain digits, and the English and Chinese sentences read as written.
#include "l10n/app_localizations.h"
#include "l10n/placeholder_text.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace solvane::l10n {
namespace {

// One sentence method with fixed arguments, kept as a callable so that the same call can be run
// against every table.
struct Sentence {
    const char *name;
    std::function<QString(const AppLocalizations &)> call;
    // The values that must appear in the result, which may be fewer than the arguments:
    // tcpingSuccessCount also receives 9, but that number is not listed because no text shows it.
    QStringList shownValues;
};

// Distinct values, so each can be found in the result and none is a part of another.
std::vector<Sentence> allSentences()
{
    return {
        {"removeDeviceConfirm", [](const auto &t) { return t.removeDeviceConfirm("Vd-name"); }, {"Vd-name"}},
        {"operationFailed", [](const auto &t) { return t.operationFailed("Ve-error"); }, {"Ve-error"}},
        {"nodesCount", [](const auto &t) { return t.nodesCount(4711); }, {"4711"}},
        {"verificationFailed", [](const auto &t) { return t.verificationFailed("Va-domain", "Vb-detail"); },
         {"Va-domain", "Vb-detail"}},
        {"dnsFlushFailed", [](const auto &t) { return t.dnsFlushFailed("Ve-error"); }, {"Ve-error"}},
        {"speedTestRequestFailed", [](const auto &t) { return t.speedTestRequestFailed("Ve-error"); }, {"Ve-error"}},
        {"speedTestFailed", [](const auto &t) { return t.speedTestFailed("Ve-error"); }, {"Ve-error"}},
        {"dnsLookupFailed", [](const auto &t) { return t.dnsLookupFailed("Ve-error"); }, {"Ve-error"}},
        {"verification", [](const auto &t) { return t.verification("Va-domain", "Vc-addresses"); },
         {"Va-domain", "Vc-addresses"}},
        {"pingSucceeded", [](const auto &t) { return t.pingSucceeded("Vh-host", "Vl-latency"); },
         {"Vh-host", "Vl-latency"}},
        {"pingFailed", [](const auto &t) { return t.pingFailed("Ve-error"); }, {"Ve-error"}},
        {"tcpingFailed", [](const auto &t) { return t.tcpingFailed("Ve-error"); }, {"Ve-error"}},
        {"tcpingSuccessCount", [](const auto &t) { return t.tcpingSuccessCount("Vs-ok", 9); }, {"Vs-ok"}},
        {"tapToShowResults", [](const auto &t) { return t.tapToShowResults("Vb-button"); }, {"Vb-button"}},
        {"failedWithReason", [](const auto &t) { return t.failedWithReason("Vr-reason"); }, {"Vr-reason"}},
        {"lastActivity", [](const auto &t) { return t.lastActivity("Vt-time"); }, {"Vt-time"}},
        {"onlineCount", [](const auto &t) { return t.onlineCount(4712); }, {"4712"}},
        {"maxDevices", [](const auto &t) { return t.maxDevices(4713); }, {"4713"}},
        {"deviceRemoved", [](const auto &t) { return t.deviceRemoved("Vd-name"); }, {"Vd-name"}},
    };
}

// Finds a table by its own code, without the locale matching, so a test gets exactly the table it
// names and no fallback.
const AppLocalizations &tableNamed(const char *code)
{
    for (const AppLocalizations *table : AppLocalizations::tables()) {
        // Compares the characters; comparing the two pointers would depend on where the literals
        // are stored.
        if (qstrcmp(table->code(), code) == 0)
            return *table;
    }
    // Throwing ends the test with the wrong code in the message, and callers need no null check.
    throw std::runtime_error(std::string("no table ") + code);
}

TEST(SentenceMethods, EveryTablePlacesEveryValueOnce)
{
    const auto sentences = allSentences();
    // The loops below cover only what allSentences() lists. A new sentence method needs an entry
    // there and a new count here.
    ASSERT_EQ(sentences.size(), 19u);
    for (const AppLocalizations *table : AppLocalizations::tables()) {
        for (const Sentence &sentence : sentences) {
            const QString text = sentence.call(*table);
            for (const QString &value : sentence.shownValues) {
                // Exactly one occurrence catches both a translation that drops a value and one
                // that repeats it.
                EXPECT_EQ(text.count(value), 1)
                    << sentence.name << " in " << table->code() << ": " << text.toStdString();
            }
            // None of the test values contains a brace, so one found here can only come from the
            // pattern.
            EXPECT_FALSE(text.contains(u'{')) << sentence.name << " in " << table->code() << " left a placeholder";
            // The text must be longer than its values together, so a translation made of
            // placeholders alone fails. For onlineCount that means more than the four characters
            // of "4712".
            EXPECT_GT(text.size(), sentence.shownValues.join(QString()).size()) << sentence.name;
        }
    }
}

TEST(SentenceMethods, EnglishAndChineseSentencesReadAsWritten)
{
    const AppLocalizations &en = tableNamed("en");
    const AppLocalizations &zh = tableNamed("zh");
    const AppLocalizations &zhTw = tableNamed("zh_TW");
    // Each sentence is built while the array is initialised, so the loop only compares. Plain
    // literals become QString as UTF-8, which lets the Chinese texts stand here directly.
    const struct {
        QString actual;
        QString expected;
    } cases[] = {
        {en.removeDeviceConfirm("MacBook"),
         "Are you sure you want to remove device \"MacBook\"? The device will be forced offline."},
        {zh.removeDeviceConfirm("MacBook"), "确定要移除设备 \"MacBook\" 吗？该设备将被强制下线。"},
        {en.verificationFailed("example.com", "timeout"), "Verification failed (example.com): timeout"},
        {zh.verificationFailed("example.com", "timeout"), "验证失败（example.com）: timeout"},
        {en.verification("example.com", "1.2.3.4"), "Verification (example.com): 1.2.3.4"},
        {zh.verification("example.com", "1.2.3.4"), "验证（example.com）: 1.2.3.4"},
        {en.tapToShowResults("Start Ping"), "Tap \"Start Ping\" to show results"},
        {zh.tapToShowResults("开始 Ping"), "点击“开始 Ping”后显示结果"},
        {en.pingSucceeded("example.com", "12 ms"), "Ping example.com succeeded, latency: 12 ms"},
        {zh.pingSucceeded("example.com", "12 ms"), "Ping example.com 成功，延迟: 12 ms"},
        {en.lastActivity("10:00"), "Last activity: 10:00"},
        {en.deviceRemoved("Laptop"), "Device Laptop removed"},
        {zh.deviceRemoved("Laptop"), "已移除设备 Laptop"},
        {en.failedWithReason("DNS"), "Failed (DNS)"},
        {zh.operationFailed("x"), "操作失败: x"},
        {zhTw.nodesCount(3), "3 個節點"},
        // The traditional table has no sentence of its own here: it shows the simplified one.
        {zhTw.onlineCount(2), "2 台在线"},
        // Two-language sentences stay English in the other tables.
        {tableNamed("ar").removeDeviceConfirm("X"),
         "Are you sure you want to remove device \"X\"? The device will be forced offline."},
        {tableNamed("ar").toolbox(), "Toolbox"},
        {tableNamed("ja").toolbox(), "Toolbox"},
        {tableNamed("ja").connect(), "接続"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.actual, c.expected);
}

TEST(SentenceMethods, NumbersArePlainDigitsWithoutPluralForms)
{
    const AppLocalizations &en = tableNamed("en");
    const AppLocalizations &zh = tableNamed("zh");
    EXPECT_EQ(en.nodesCount(0), QStringLiteral("0 nodes"));
    // One takes the same words as any other number: "1 nodes" is the expected text, not a slip in
    // the test.
    EXPECT_EQ(en.nodesCount(1), QStringLiteral("1 nodes"));
    EXPECT_EQ(en.onlineCount(1), QStringLiteral("1 online"));
    EXPECT_EQ(en.maxDevices(1), QStringLiteral("Max 1 devices allowed"));
    EXPECT_EQ(zh.maxDevices(5), QStringLiteral("最多可登录 5 台设备"));

    // Grouping and native digits of the default locale never reach a sentence.
    const QLocale previous;
    // The default locale is changed on purpose: German grouping would turn 1234567 into 1.234.567
    // if a sentence formatted its number through the default locale.
    for (const char *name : {"de_DE", "ar_EG", "hi_IN"}) {
        QLocale::setDefault(QLocale(QLatin1String(name)));
        EXPECT_EQ(en.nodesCount(1234567), QStringLiteral("1234567 nodes")) << name;
        EXPECT_EQ(zh.onlineCount(1000), QStringLiteral("1000 台在线")) << name;
        // The Arabic table shows the English sentence for this key, yet its number must keep plain
        // digits under each default locale as well.
        EXPECT_EQ(tableNamed("ar").maxDevices(1000), QStringLiteral("Max 1000 devices allowed")) << name;
    }
    // The default locale is shared by the process. The checks in the loop are non-fatal, so a
    // mismatch there does not skip this restore.
    QLocale::setDefault(previous);
    // Negative numbers are neither clamped nor refused; the sign is simply written.
    EXPECT_EQ(en.nodesCount(-1), QStringLiteral("-1 nodes"));
}

TEST(SentenceMethods, TcpingAlwaysStatesThreeProbes)
{
    // The second argument has no effect on the text: "2" with 100 probes still reads 2/3, because
    // the 3 belongs to the sentence itself.
    for (const qint64 probes : {0, 1, 3, 5, 100}) {
        EXPECT_EQ(tableNamed("en").tcpingSuccessCount("2", probes), QStringLiteral("Success: 2/3"));
        EXPECT_EQ(tableNamed("zh").tcpingSuccessCount("2", probes), QStringLiteral("成功: 2/3"));
    }
}

TEST(SentenceMethods, ValuesAreInsertedVerbatim)
{
    // Values have to go in during a single pass. Replacing {0} first would give "({1}): {1}", and
    // replacing {1} afterwards would change both places to {0}.
    const AppLocalizations &en = tableNamed("en");
    // A value that looks like a placeholder or holds quotes is not expanded again.
    EXPECT_EQ(en.verification("{1}", "{0}"), QStringLiteral("Verification ({1}): {0}"));
    // The %1 must also survive, which a later QString::arg() call on the result would not allow.
    EXPECT_EQ(en.deviceRemoved("\"a\" %1"), QStringLiteral("Device \"a\" %1 removed"));
    // A null string is inserted as empty text, so the sentence ends with the space after its
    // colon.
    EXPECT_EQ(en.operationFailed(QString()), QStringLiteral("Operation failed: "));
}

TEST(PlaceholderText, FillsOnlyWellFormedPlaceholdersWithAValue)
{
    // Every pattern is filled with "a" for 0 and "b" for 1. An index without a value, such as {2},
    // stays as written, and so does a number too large for an integer, which must not wrap round
    // to a valid index. Braces have no escape form: in {{0}} the inner placeholder is filled and
    // the outer pair remains, giving {a}.
    const struct {
        const char16_t *pattern;
        QString expected;
    } cases[] = {
        {u"{0}-{1}", "a-b"},
        {u"{1}{0}", "ba"},
        {u"{2} stays", "{2} stays"},
        {u"{} and {x} and {0", "{} and {x} and {0"},
        {u"{{0}}", "{a}"},
        {u"{99999999999999999999999}", "{99999999999999999999999}"},
        {u"no values", "no values"},
        {u"", ""},
        {u"trailing {", "trailing {"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(fillPlaceholders(QStringView(c.pattern), {QStringLiteral("a"), QStringLiteral("b")}), c.expected)
            << QString::fromUtf16(c.pattern).toStdString();
}

} // namespace
} // namespace solvane::l10n
