// The generator refuses a data file that would leave a table without a text or a
// sentence without its value, so such a fault stops the build instead of a screen.
#include "platform/process_runner.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace solvane::l10n {
namespace {

// Spliced into every data file the tests write, so the cases share these four tables. The first
// two cases below leave the fr text out or empty.
const QString kTables = QStringLiteral(R"("tables": ["en", "zh", "zh_TW", "fr"])");

struct GeneratorRun {
    platform::ProcessResult result;
    // Stays empty when no header could be opened, as is expected of a refused data file.
    QString header;
};

// Takes only the inside of the "keys" object, without its outer braces. Both values are filled in
// by one arg() call, so a %1 or %2 inside the JSON would not be replaced again.
GeneratorRun generate(const QString &keysJson)
{
    // Deleted with its contents on return, which is why the header is read into the result before
    // that.
    QTemporaryDir dir;
    const QString dataPath = dir.filePath(QStringLiteral("strings.json"));
    QFile data(dataPath);
    EXPECT_TRUE(data.open(QIODevice::WriteOnly));
    data.write(QStringLiteral(R"({%1, "groups": [{"name": "Test", "keys": {%2}}]})")
                   .arg(kTables, keysJson)
                   .toUtf8());
    // Closing flushes the buffered text; the generator would otherwise find an incomplete file.
    data.close();

    GeneratorRun run;
    run.result = platform::ProcessRunner::instance().runBlocking(
        QStringLiteral(SOLVANE_PYTHON3),
        {QStringLiteral(SOLVANE_SOURCE_DIR "/app/l10n/generate_app_localizations.py"), dataPath,
         dir.filePath(QStringLiteral("out"))});
    QFile header(dir.filePath(QStringLiteral("out/app_localizations.h")));
    // A missing header is no failure here, because the rejection cases also come through this
    // path.
    if (header.open(QIODevice::ReadOnly))
        run.header = QString::fromUtf8(header.readAll());
    return run;
}

TEST(GeneratorChecks, RejectsDataThatWouldLeaveATextOut)
{
    const struct {
        const char *keys;
        // Searched for as a substring of standard error, so a distinctive part of the message is
        // enough.
        const char *complaint;
    } cases[] = {
        {R"("connect": {"kind": "all", "en": "Connect", "zh": "连接"})", "the fr text is missing"},
        {R"("connect": {"kind": "all", "en": "Connect", "zh": "连接", "fr": ""})", "the fr text is missing or empty"},
        {R"("toolbox": {"kind": "en_zh", "en": "Toolbox", "zh": "工具箱", "fr": "Boîte"})", "unexpected fields"},
        {R"("auto": {"kind": "one", "text": "Auto", "en": "Auto"})", "exactly one field"},
        {R"("x": {"kind": "sometimes", "en": "X", "zh": "X"})", "unknown kind"},
        {R"("failed": {"kind": "en_zh", "params": {"reason": "text"}, "en": "Failed", "zh": "失败 {reason}"})",
         "the en text leaves out ['reason']"},
        {R"("failed": {"kind": "en_zh", "params": {"reason": "text"}, "en": "Failed {why}", "zh": "失败 {reason}"})",
         "names unknown values"},
        {R"("failed": {"kind": "en_zh", "en": "Failed {", "zh": "失败"})", "brace outside a placeholder"},
        {R"("count": {"kind": "en_zh", "params": {"n": "float"}, "en": "{n}", "zh": "{n}"})", "unknown type"},
        {R"("Bad-Name": {"kind": "one", "text": "x"})", "not a valid member name"},
    };
    for (const auto &c : cases) {
        const GeneratorRun run = generate(QLatin1String(c.keys));
        // An exit code means nothing if the process never ran, so the test ends here in that case.
        ASSERT_TRUE(run.result.started);
        EXPECT_NE(run.result.exitCode, 0) << c.keys;
        // A crash of the script would also give a non-zero exit code; the complaint shows that the
        // intended check refused the data.
        EXPECT_TRUE(run.result.standardError.contains(QLatin1String(c.complaint)))
            << c.keys << "\n" << run.result.standardError.toStdString();
    }
}

TEST(GeneratorChecks, GeneratesMembersForAValidFile)
{
    // "auto" is a C++ keyword, so its member is auto_. "total" appears in neither text, which is
    // allowed because notShown lists it; it stays a parameter but is marked [[maybe_unused]].
    const GeneratorRun run = generate(QStringLiteral(
        R"("auto": {"kind": "one", "text": "Auto"},
           "count": {"kind": "en_zh", "params": {"n": "number", "total": "number"}, "notShown": ["total"],
                     "en": "{n} of 3", "zh": "{n} / 3"})"));
    ASSERT_TRUE(run.result.succeeded()) << run.result.standardError.toStdString();
    EXPECT_TRUE(run.header.contains(QStringLiteral("QString auto_() const")));
    EXPECT_TRUE(run.header.contains(QStringLiteral("QString count(qint64 n, [[maybe_unused]] qint64 total) const")));
    EXPECT_TRUE(run.header.contains(QStringLiteral("kKeyCount = 2;")));
}

} // namespace
} // namespace solvane::l10n
