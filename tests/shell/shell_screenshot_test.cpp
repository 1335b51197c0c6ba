// The shell in the real main window on a private X server: every tab and the
// settings page in both themes and in English and Chinese, saved under the
// build tree for review; then, after a page switch, a connection and a change
// of language, the profile, home, history and settings pages and the QR
// sign-in card, each text measured against its ground (the host fails on a
// text below 3:1, a label over another element, a cut node row, a text left
// in the language before, or a warning of Qt's painter).

#include "support/test_env.h"
#include "support/xvfb_display.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

namespace solvane::test {
namespace {

TEST(ShellScreenshotTest, EveryTabInBothThemesAndLanguagesAndEveryTextStandsOutFromItsGround)
{
    XvfbServer xvfb;
    if (!xvfb.start())
        GTEST_SKIP() << "Xvfb is not installed";
    const QString outDir = QStringLiteral(SOLVANE_BINARY_DIR "/screenshots");
    // Only this test's pictures go: other test programs write theirs into the
    // same folder at the same time.
    QDir(outDir).mkpath(QStringLiteral("."));
    for (const QFileInfo &old : QDir(outDir).entryInfoList({QStringLiteral("shell_*.png")}, QDir::Files))
        QFile::remove(old.filePath());
    for (const char *theme : {"light", "dark"}) {
        for (const char *language : {"en", "zh"}) {
            SCOPED_TRACE(std::string(theme) + " " + language);
            QProcess host;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("DISPLAY", xvfb.display());
            env.insert("QT_QPA_PLATFORM", "xcb");
            host.setProcessEnvironment(env);
            host.setProcessChannelMode(QProcess::MergedChannels);
            host.start(QStringLiteral(SHELL_SCREENSHOT_HOST), {outDir, theme, language});
            ASSERT_TRUE(host.waitForFinished(180'000));
            const QString output = QString::fromUtf8(host.readAll());
            ASSERT_EQ(host.exitCode(), 0) << output.toStdString();
            for (const char *page : {"tab0", "tab1", "tab2", "tab3", "tab4", "settings"}) {
                const QString path = QStringLiteral("%1/shell_%2_%3_%4.png").arg(outDir, theme, language, page);
                const QImage shot(path);
                ASSERT_FALSE(shot.isNull()) << path.toStdString();
                EXPECT_EQ(shot.size(), QSize(1000, 720)) << path.toStdString();
            }
            // The pages checked after the switch to the other language.
            const char *switchedTo = std::string(language) == "zh" ? "ja" : "zh";
            for (const char *page : {"settings", "profile", "home", "history", "qr"}) {
                const QString path = QStringLiteral("%1/eye_%2_%3_%4.png").arg(outDir, theme, switchedTo, page);
                EXPECT_FALSE(QImage(path).isNull()) << path.toStdString();
            }
        }
    }
}

} // namespace
} // namespace solvane::test
