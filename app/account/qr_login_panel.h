#pragma once

#include "account/desktop_qr_login_api.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QLabel;

namespace solvane::platform {
class Timer;
}

namespace solvane::ui {
class PressableArea;
}

namespace solvane::account {

class QrLoginCard;

// What the login page hands the desktop QR sign-in panel.
struct QrLoginPanelHooks {
    // Called once when the scanned session is confirmed and stored.
    std::function<void()> onLoginSuccess;
    // The panel's own close button: back to the e-mail form. Called from the
    // event loop, so the page may delete the panel in it.
    std::function<void()> onClose;
    // The details of a failure, for the page's copyable diagnostics.
    std::function<void(QString)> onDiagnostics = {};
};

// The QR sign-in card the login page shows in place of its form. It opens a
// login session when it is shown (again after its back button), shows the
// session's code and asks for the session's status every 2 s, one request at
// a time, until the phone confirmed it, the code expired or a request failed.
// Deleting the panel ends the polling.
class QrLoginPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kPollPeriod{2000};

    QrLoginPanel(QrLoginPanelHooks hooks, DesktopQrSources sources, QWidget *parent = nullptr);
    ~QrLoginPanel() override;

    void showQrPanel();
    void hideQrPanel();
    // Also the refresh button.
    void startDesktopQrLogin();
    void stopQrPolling();

    bool isOpen() const { return m_open; }
    bool generating() const { return m_generating; }
    bool completing() const { return m_completing; }
    bool polling() const { return m_pollTimer != nullptr; }
    const std::optional<DesktopQrSession> &session() const { return m_session; }
    const std::optional<QString> &qrError() const { return m_qrError; }
    QrLoginCard *card() const { return m_card; }
    QLabel *expiryLabel() const { return m_expiry; }
    QLabel *errorLabel() const { return m_error; }
    ui::PressableArea *refreshButton() const { return m_refresh; }
    ui::PressableArea *backButton() const { return m_back; }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> runDesktopQrInit(quint64 attempt);
    QCoro::Task<> pollDesktopQrStatus(DesktopQrSession session);
    QCoro::Task<> completeDesktopQrLogin(DesktopQrSession session, DesktopQrStatus status);
    QString qrErrorText(std::exception_ptr error, const QString &prefix);
    bool isCurrentSession(const DesktopQrSession &session) const;
    void render();
    void applyColors();
    // Asks for the height the panel's width needs.
    void fitHeight();

    QrLoginPanelHooks m_hooks;
    DesktopQrLoginApi m_api;
    bool m_open = false;
    bool m_generating = false;
    bool m_completing = false;
    bool m_statusInFlight = false;
    // Moves on with every start and close, so an init reply that arrives
    // after the panel was closed (or reopened) is dropped.
    quint64 m_initAttempt = 0;
    std::optional<DesktopQrSession> m_session;
    std::optional<QString> m_qrError;
    std::unique_ptr<platform::Timer> m_pollTimer;

    ui::PressableArea *m_back;
    ui::PressableArea *m_refresh;
    QLabel *m_title;
    QLabel *m_hint;
    QrLoginCard *m_card;
    QLabel *m_expiry;
    QLabel *m_progress;
    QLabel *m_error;
};

// The QR sign-in card the login page shows in place of its form.
QWidget *createQrLoginPanel(QrLoginPanelHooks hooks, QWidget *parent = nullptr);

} // namespace solvane::account
