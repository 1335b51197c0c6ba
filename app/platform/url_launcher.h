#pragma once

#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>

namespace solvane::platform {

// Opens addresses outside the application (the default browser, the mail client).
class UrlLauncher {
public:
    virtual ~UrlLauncher() = default;

    // Hands the address to the desktop without waiting for it; false when the
    // desktop refused it at once.
    virtual bool openExternal(const QUrl &url) = 0;
    // Hands the address to the desktop and waits for its verdict: true only
    // when something took the address. For callers that tell the user whether
    // the page opened. By default the answer of openExternal.
    virtual QCoro::Task<bool> openExternalChecked(QUrl url);

    static UrlLauncher &instance();
    // Installs a launcher (not owned); nullptr restores the desktop launcher.
    static void setInstance(UrlLauncher *launcher);
};

// The desktop's own handler (QDesktopServices).
class DesktopUrlLauncher : public UrlLauncher {
public:
    // How long the desktop's opener may take to answer. One still running then
    // has started the browser in its foreground (generic desktops do) and is
    // taken as having opened the address.
    static constexpr std::chrono::milliseconds kOpenerVerdictWait{3'000};

    explicit DesktopUrlLauncher(std::chrono::milliseconds verdictWait = kOpenerVerdictWait);

    bool openExternal(const QUrl &url) override;
    // On Linux QDesktopServices answers whether "xdg-open" started, not whether
    // it found anything to open the address with ("no method available" still
    // reads as opened). So xdg-open is run here and its exit status read; without
    // xdg-open, QDesktopServices looks for a browser of its own.
    QCoro::Task<bool> openExternalChecked(QUrl url) override;

private:
    std::chrono::milliseconds m_verdictWait;
};

// Records what it was asked to open instead of opening it; for tests.
class RecordingUrlLauncher : public UrlLauncher {
public:
    bool openExternal(const QUrl &url) override
    {
        m_opened.append(url);
        return m_answer;
    }
    const QList<QUrl> &opened() const { return m_opened; }
    void setAnswer(bool answer) { m_answer = answer; }

private:
    QList<QUrl> m_opened;
    bool m_answer = true;
};

} // namespace solvane::platform
