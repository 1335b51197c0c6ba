#pragma once

#include <QWidget>

#include <functional>

namespace solvane::account {

// What the login page hands the desktop QR sign-in panel.
struct QrLoginPanelHooks {
    // Called once when the scanned session is confirmed and stored.
    std::function<void()> onLoginSuccess;
    // The panel's own close button: back to the e-mail form.
    std::function<void()> onClose;
};

// The QR sign-in card the login page shows in place of its form.
QWidget *createQrLoginPanel(QrLoginPanelHooks hooks, QWidget *parent = nullptr);

} // namespace solvane::account
