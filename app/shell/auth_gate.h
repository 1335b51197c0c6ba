#pragma once

#include "account/quick_login_handler.h"

#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

class QStackedLayout;

namespace solvane::platform {
class DeepLinkSource;
}

namespace solvane::shell {

// The root application's home. It keeps the splash up while the security
// start-up runs and the stored session is checked, then shows exactly one of
// the free-mode shell, the login page or the signed-in shell. It registers
// the device after a sign-in, logs out on request or when the panel kicks the
// device, and handles login links.
class AuthGate : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFramesBeforeRelease = 3;
    static constexpr std::chrono::milliseconds kMinimumSplash{1200};
    static constexpr std::chrono::milliseconds kTokenCheckLimit{5000};

    enum class Screen { splash, freeMode, login, shell };

    // How each screen is made; the real views unless a caller sets its own.
    struct ScreenFactory {
        std::function<QWidget *(AuthGate &gate)> freeMode;
        std::function<QWidget *(AuthGate &gate)> login;
        std::function<QWidget *(AuthGate &gate)> shell;
    };

    explicit AuthGate(QWidget *parent = nullptr);
    AuthGate(ScreenFactory screens, account::QuickLoginHandler links, QWidget *parent = nullptr);
    ~AuthGate() override;

    int framesSeen() const { return m_frames; }
    Screen screen() const { return m_screen; }
    QWidget *screenWidget() const { return m_screenWidget; }
    bool isLoggedIn() const { return m_loggedIn; }
    bool isChecking() const { return m_checking; }
    bool isProcessingLink() const { return m_processingLink; }
    // Builds the view again (texts follow the current language).
    void retranslate();

    QCoro::Task<> runStartupCheck();
    QCoro::Task<bool> validateSessionToken();
    // Never fails.
    QCoro::Task<> registerDeviceAfterLogin();
    QCoro::Task<> onLoginSuccess();
    QCoro::Task<> logout();
    QCoro::Task<> reloadConfigAndRecheck();
    QCoro::Task<> handleIncomingLink(QString link);
    QCoro::Task<> handleQuickLoginLink(QString link);
    void onDeviceKicked();

Q_SIGNALS:
    void startupCheckFinished();
    void screenChanged(solvane::shell::AuthGate::Screen screen);
    // A login link was handled to its end (or dropped).
    void linkSettled();

private:
    void onFramePainted();
    void build();
    QWidget *makeScreen(Screen screen);
    void disposeScreen();
    void handleInitialLink();
    QCoro::Task<> runLinkFlow(QString link);
    QCoro::Task<> runTokenLogin(QString link);
    QCoro::Task<> runDesktopConfirm(QString link);
    QCoro::Task<std::optional<bool>> askToConfirm(QString title, QString text);

    ScreenFactory m_screens;
    account::QuickLoginHandler m_links;
    QStackedLayout *m_stack;
    QWidget *m_splash;
    QPointer<QWidget> m_screenWidget;
    Screen m_screen = Screen::splash;
    QMetaObject::Connection m_linkSubscription;

    bool m_loggedIn = false;
    bool m_checking = true;
    bool m_processingLink = false;
    std::optional<QString> m_lastLink;
    std::optional<QString> m_pendingLink;
    int m_frames = 0;
    qint64 m_createdAtMs = 0;
};

} // namespace solvane::shell
