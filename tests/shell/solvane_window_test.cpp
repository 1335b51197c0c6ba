#include "support/fake_panel.h"
#include "support/test_env.h"
#include "support/xvfb_display.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <optional>

using namespace solvane;
using solvane::test::readXwd;
using solvane::test::runOnDisplay;
using solvane::test::XvfbServer;
using namespace std::chrono_literals;

namespace {

QString windowTree(const QString &display)
{
    return QString::fromUtf8(runOnDisplay(display, "xwininfo", {"-root", "-tree"}));
}


// Pixels of area whose colour is within a small distance of colour: glyph
// cores are drawn in the text colour whatever the font's edges look like.
int pixelsNear(const QImage &image, const QRect &area, const QColor &colour)
{
    constexpr int kTolerance = 12; // summed over the three channels
    int count = 0;
    const QRect inside = area & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += qAbs(c.red() - colour.red()) + qAbs(c.green() - colour.green()) +
                         qAbs(c.blue() - colour.blue()) <= kTolerance;
        }
    return count;
}

// The real program under a private X server, with its own home and preferences.
class SolvaneUnderXvfb : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!m_xvfb.start())
            GTEST_SKIP() << "Xvfb is not installed";
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert("DISPLAY", m_xvfb.display());
        m_env.insert("QT_QPA_PLATFORM", "xcb");
        m_env.insert("HOME", m_home.path());
        m_env.insert("XDG_CONFIG_HOME", configHome());
        m_env.insert("XDG_DATA_HOME", m_home.path() + "/data");
        m_env.insert("XDG_RUNTIME_DIR", m_home.path());
        // The program reaches nothing but the fake panel.
        ASSERT_TRUE(m_panel.start()) << m_panel.error().toStdString();
        m_env.insert("SOLVANE_TEST_API_BASE_URL", m_panel.httpsUrl(0));
        m_env.insert("SOLVANE_TEST_FALLBACK_ORIGINS", "");
        m_env.insert("SOLVANE_TEST_CA_FILE", m_panel.caFile());
    }

    void TearDown() override
    {
        if (m_app.state() != QProcess::NotRunning) {
            m_app.terminate();
            m_app.waitForFinished(5000);
        }
    }

    QString configHome() const { return m_home.path() + "/config"; }

    void writePreferences(const QByteArray &json)
    {
        const QString dir = configHome() + "/Solvane/Solvane";
        ASSERT_TRUE(QDir().mkpath(dir));
        QFile file(dir + "/preferences.json");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(json);
    }

    // Starts the program and waits for its main window; the window's place on the screen.
    std::optional<QPoint> startAndAwaitWindow()
    {
        // A busy machine's X server can refuse a client that comes too early; such a
        // start ends at once and is tried again.
        for (int attempt = 0; attempt < 3; ++attempt) {
            std::optional<QPoint> place;
            m_app.setProcessEnvironment(m_env);
            m_app.setProcessChannelMode(QProcess::MergedChannels);
            m_app.start(QStringLiteral(SOLVANE_BIN_DIR) + "/Solvane", {});
            if (!m_app.waitForStarted(5000))
                return std::nullopt;
            test::waitUntil([&] {
                if (const auto window = test::findProgramWindow(windowTree(m_xvfb.display())))
                    place = window->place;
                return place || m_app.state() != QProcess::Running;
            }, 60s);
            if (place || !stopAndReadOutput().contains("could not connect to display"))
                return place;
        }
        return std::nullopt;
    }

    QString stopAndReadOutput()
    {
        m_app.terminate();
        m_app.waitForFinished(5000);
        m_output += QString::fromUtf8(m_app.readAll());
        return m_output;
    }

    std::optional<QImage> screenshot() { return readXwd(runOnDisplay(m_xvfb.display(), "xwd", {"-root", "-silent"})); }

    test::FakePanel m_panel;
    XvfbServer m_xvfb;
    QTemporaryDir m_home;
    QProcessEnvironment m_env;
    QProcess m_app;
    QString m_output;
};

using SolvaneWindowTest = SolvaneUnderXvfb;

} // namespace

TEST_F(SolvaneWindowTest, MainWindowAppearsAtItsSize)
{
    const bool appeared = startAndAwaitWindow().has_value();
    const QString tree = windowTree(m_xvfb.display());
    const QString output = stopAndReadOutput();
    EXPECT_TRUE(appeared) << tree.toStdString() << output.toStdString();
    EXPECT_TRUE(output.contains("[Main] T=")) << output.toStdString();
    EXPECT_TRUE(output.contains("ms first frame rendered")) << output.toStdString();
}

// A new user's preferences (dark by default) and a light choice: the window's
// title, or the login page's heading once that page covers the window's title
// bar with its own, is drawn in the theme's text colour on the real screen.
TEST_F(SolvaneWindowTest, TitleShowsInTheThemesTextColour)
{
    if (QStandardPaths::findExecutable("xwd").isEmpty())
        GTEST_SKIP() << "xwd is not installed";
    struct Case {
        const char *label;
        std::optional<QByteArray> preferences; // none: a fresh file the program creates
        QColor text;                           // "on surface" of the theme
    };
    const Case cases[] = {
        {"fresh preferences, dark by default", std::nullopt, QColor(0xFF, 0xFF, 0xFF)},
        {"light theme", QByteArray(R"({"settings_theme": "light"})"), QColor(0x1A, 0x1A, 0x2E)},
    };
    constexpr int kTitleBarAndHeading = 220;
    constexpr int kMinimumTextPixels = 20;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        QDir(configHome()).removeRecursively();
        if (c.preferences)
            writePreferences(*c.preferences);
        m_output.clear();
        const std::optional<QPoint> place = startAndAwaitWindow();
        ASSERT_TRUE(place.has_value()) << stopAndReadOutput().toStdString();
        // Above the login form; the window buttons keep their own colours.
        const QRect title(*place, QSize(900, kTitleBarAndHeading));
        QImage shot;
        int titlePixels = 0;
        test::waitUntil([&] {
            if (auto image = screenshot())
                shot = *image;
            titlePixels = pixelsNear(shot, title, c.text);
            return titlePixels >= kMinimumTextPixels;
        }, 30s);
        const QString saved = QStringLiteral(SOLVANE_BINARY_DIR) + "/solvane-window-" +
                              QString::fromLatin1(c.label).section(',', 0, 0).replace(' ', '-') + ".png";
        shot.save(saved);
        EXPECT_GE(titlePixels, kMinimumTextPixels) << saved.toStdString();
        stopAndReadOutput();
    }
}

// This desktop has no tray: the red button on the login page ends the program
// (hiding the window would leave it running with nothing to bring it back).
TEST_F(SolvaneWindowTest, WithoutATrayTheRedButtonOnTheLoginPageQuits)
{
    if (QStandardPaths::findExecutable("xdotool").isEmpty())
        GTEST_SKIP() << "xdotool is not installed";
    constexpr QSize kWindowSize(1000, 720);
    const std::optional<QPoint> place = startAndAwaitWindow();
    ASSERT_TRUE(place.has_value()) << stopAndReadOutput().toStdString();
    // The login page follows the splash once the provider's configuration is in.
    ASSERT_TRUE(test::waitUntil([&] { return !m_panel.requests("/api/v2/bootstrap").empty(); }, 30s));
    test::waitUntil([] { return false; }, 2s);
    // The red button: the rightmost circle, 12 px from the bar's right, in the middle of its 38 px.
    const QPoint redButton = *place + QPoint(kWindowSize.width() - 12 - 6, 19);
    runOnDisplay(m_xvfb.display(), "xdotool",
                 {"mousemove", QString::number(redButton.x()), QString::number(redButton.y()), "click", "1"});
    const bool ended = m_app.waitForFinished(30000);
    const QString output = QString::fromUtf8(m_app.readAll());
    ASSERT_TRUE(ended) << output.toStdString();
    EXPECT_EQ(m_app.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(m_app.exitCode(), 0) << output.toStdString();
}
