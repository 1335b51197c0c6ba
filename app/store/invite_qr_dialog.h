#pragma once

#include "ui/dialog_frame.h"

#include <QString>

namespace solvane::ui {
class DialogRoute;
class QrCodeView;
}

namespace solvane::store {

// The invite link as a large QR code, with a button that copies the link.
class InviteQrDialog : public ui::GlassDialog {
    Q_OBJECT
public:
    static constexpr int kQrSide = 200;

    explicit InviteQrDialog(const QString &link, QWidget *parent = nullptr);

    ui::QrCodeView *qrCode() const { return m_qr; }
    QSize sizeHint() const override;

    // Puts the link on the clipboard, closes the dialog, confirms with a toast.
    void copyInviteLink();

private:
    QString m_link;
    ui::QrCodeView *m_qr;
};

ui::DialogRoute *openInviteQrDialog(QWidget *context, const QString &link);

} // namespace solvane::store
