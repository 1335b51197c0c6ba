#include "account/qr_login_panel.h"

#include <QLabel>
#include <QVBoxLayout>

namespace solvane::account {

QWidget *createQrLoginPanel(QrLoginPanelHooks, QWidget *parent)
{
    auto *panel = new QWidget(parent);
    auto *layout = new QVBoxLayout(panel);
    layout->addWidget(new QLabel(QStringLiteral("QR"), panel));
    return panel;
}

} // namespace solvane::account
