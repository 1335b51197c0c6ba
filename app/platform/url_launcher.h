#pragma once

#include <QUrl>

namespace solvane::platform {

// Opens addresses outside the application (the default browser, the mail client).
class UrlLauncher {
public:
    virtual ~UrlLauncher() = default;

    // Hands the address to the desktop; false when the desktop refused it.
    virtual bool openExternal(const QUrl &url) = 0;

    static UrlLauncher &instance();
    // Installs a launcher (not owned); nullptr restores the desktop launcher.
    static void setInstance(UrlLauncher *launcher);
};

// The desktop's own handler (QDesktopServices).
class DesktopUrlLauncher : public UrlLauncher {
public:
    bool openExternal(const QUrl &url) override;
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
