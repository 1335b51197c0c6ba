#include "store/invite_qr_dialog.h"

#include "l10n/app_locale.h"
#include "store/store_widgets.h"
#include "ui/dialog_route.h"
#include "ui/glyph_view.h"
#include "ui/gradient_button.h"
#include "ui/pressable_area.h"
#include "ui/qr_code_view.h"
#include "ui/theme_access.h"
#include "ui/toast.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace solvane::store {
namespace {

constexpr int kInviteQrDialogDialogWidth = 340;
constexpr int kQrBorder = 12;
constexpr int kPanelPadding = 12;
constexpr int kDialogRadius = 24;

} // namespace

InviteQrDialog::InviteQrDialog(const QString &link, QWidget *parent)
    : GlassDialog(new QWidget, QMargins(24, 20, 24, 24), kDialogRadius, parent)
    , m_link(link)
    , m_qr(new ui::QrCodeView(link, ui::QrCodeView::Level::medium, kQrBorder))
{
    const auto &texts = l10n::appL10n();
    auto *column = new QVBoxLayout(child());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    auto *header = new QHBoxLayout;
    QLabel *title = sectionHeading(texts.shareInviteLinkLabel(), 18);
    header->addWidget(title, 1);
    header->addWidget(
        ui::makeGlyphButton(ui::AppIcon::error, 20, QStringLiteral("Close"), ui::popDialogClosure(this)));
    column->addLayout(header);

    // The code on a white rounded panel in both themes, so scanners read it.
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("qrPanel"));
    panel->setStyleSheet(QStringLiteral("#qrPanel { background: white; border-radius: 16px; }"));
    auto *panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(kPanelPadding, kPanelPadding, kPanelPadding, kPanelPadding);
    m_qr->setFixedSize(kQrSide, kQrSide);
    panelLayout->addWidget(m_qr, 0, Qt::AlignCenter);
    column->addWidget(panel, 0, Qt::AlignHCenter);

    QLabel *caption = plainLabel(texts.friendRegistersViaLink(), 13);
    caption->setAlignment(Qt::AlignCenter);
    caption->setWordWrap(true);
    setLabelColor(caption, ui::appPalette().textSecondaryColor());
    column->addWidget(caption);
    column->addWidget(new ui::GradientButton(texts.copyLink(), [this] { copyInviteLink(); }));
}

QSize InviteQrDialog::sizeHint() const { return {kInviteQrDialogDialogWidth, heightForWidth(kInviteQrDialogDialogWidth)}; }

void InviteQrDialog::copyInviteLink()
{
    QGuiApplication::clipboard()->setText(m_link);
    ui::DialogRoute *route = ui::DialogRoute::enclosing(this);
    QWidget *context = route ? route->parentWidget() : window();
    if (route)
        route->close();
    ui::showSuccessToast(context, l10n::appL10n().copiedToClipboard());
}

ui::DialogRoute *openInviteQrDialog(QWidget *context, const QString &link)
{
    return ui::DialogRoute::open(context, new InviteQrDialog(link));
}

} // namespace solvane::store
