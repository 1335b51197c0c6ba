/*
 * Builds the message dialogs around a purchase and turns the pressed button into an awaited
 * answer. A MessageDialogContent holds the icon, texts, optional detail and buttons, and
 * MessageDialog lays them out. A button closes the enclosing DialogRoute with its result, which
 * showMessageDialog passes to the awaiting caller. The two functions at the end fill in such a
 * content: one drops the answer, the other reads it as a bool.
 */
#include "store/store_dialogs.h"

#include "l10n/app_locale.h"
#include "store/selectable_link_text.h"
#include "store/store_widgets.h"
#include "ui/app_theme.h"
#include "ui/circle_badge.h"
#include "ui/dialog_route.h"
#include "ui/gradient_button.h"
#include "ui/pressable_area.h"
#include "ui/route_result.h"
#include "ui/theme_access.h"
#include "ui/toast.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace solvane::store {
namespace {

constexpr int kStoreDialogsDialogWidth = 380;
constexpr int kStoreDialogsIconSize = 28;
constexpr int kDetailLines = 3;

// The detail (a payment link) for the user to select or copy: whoever could
// not have it opened must be able to take it to a browser by hand.
QWidget *detailBox(const QString &detail, QWidget *dialog)
{
    auto *text = new SelectableLinkText(detail, 12, kDetailLines);
    text->setColor(ui::appPalette().textSecondaryColor());
    text->setAccessibleName(QStringLiteral("Payment link"));
    QLabel *copyLabel = plainLabel(QStringLiteral("复制链接"), 13, 600);
    setLabelColor(copyLabel, ui::appColorScheme().primary);
    copyLabel->setContentsMargins(8, 4, 8, 4);
    ui::PressableArea::Options copy;
    copy.semanticLabel = QStringLiteral("Copy link");
    copy.borderRadius = 8;
    // Holds its own copy of the link, so copying works without the dialog. The QPointer guards the
    // toast, which needs a living widget.
    copy.onTap = [detail, dialog = QPointer<QWidget>(dialog)] {
        QGuiApplication::clipboard()->setText(detail);
        if (dialog)
            ui::showSuccessToast(dialog, l10n::appL10n().copiedToClipboard());
    };
    // Created without a parent; the caller's layout takes it over. Auto-fill is needed for a plain
    // QWidget to paint the Window colour set below.
    auto *box = new QWidget;
    box->setAutoFillBackground(true);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Window, ui::appPalette().subtleFillColor());
    box->setPalette(palette);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(12, 10, 12, 6);
    layout->setSpacing(4);
    layout->addWidget(text);
    layout->addWidget(new ui::PressableArea(copyLabel, copy), 0, Qt::AlignRight);
    return box;
}

ui::CircleBadge::Look badgeLook(ui::AppIcon icon)
{
    const ui::AppColors colors = ui::appColors();
    switch (icon) {
    case ui::AppIcon::success:
        return {colors.successBackground, colors.successBorder, colors.successColor};
    case ui::AppIcon::warning:
        return {colors.warningBackground, colors.warningBorder, colors.warningColor};
    // Takes its colours from the colour scheme instead of AppColors, using the error colour twice.
    case ui::AppIcon::error: {
        const ui::ColorScheme scheme = ui::appColorScheme();
        return {scheme.errorContainer, scheme.error, scheme.error};
    }
    // An icon without a case of its own leaves the switch and gets the info colours.
    default:
        break;
    }
    return {colors.infoBackground, colors.infoBorder, colors.infoColor};
}

} // namespace

MessageDialog::MessageDialog(const MessageDialogContent &content, QWidget *parent)
    : DialogFrame(new QWidget, parent)
{
    const auto &palette = ui::appPalette();
    auto *column = new QVBoxLayout(child());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    auto *badge = new ui::CircleBadge(content.icon, kStoreDialogsIconSize);
    badge->setLook(badgeLook(content.icon));
    column->addWidget(badge, 0, Qt::AlignHCenter);
    QLabel *title = plainLabel(content.title, 20, 700);
    title->setAlignment(Qt::AlignCenter);
    setLabelColor(title, palette.textPrimaryColor());
    column->addWidget(title);
    QLabel *message = plainLabel(content.message, 14);
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);
    setLabelColor(message, palette.textSecondaryColor());
    column->addWidget(message);
    // An empty detail adds no box, so the dialog goes straight from message to buttons.
    if (!content.detail.isEmpty())
        column->addWidget(detailBox(content.detail, this));
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    for (const DialogButton &button : content.buttons) {
        // Copied for the lambda, since content is a reference that need not outlive the
        // constructor.
        const QVariant result = button.result;
        // The route is looked up on the press, because the dialog is built before
        // DialogRoute::open receives it. Outside a route the press does nothing. The equal stretch
        // of 1 shares the row's width among the buttons.
        buttons->addWidget(new ui::GradientButton(
                               button.label,
                               [this, result] {
                                   if (ui::DialogRoute *route = ui::DialogRoute::enclosing(this))
                                       route->close(result);
                               },
                               ui::GradientButton::Options{button.primary, false}),
                           1);
    }
    column->addSpacing(6);
    column->addLayout(buttons);
}

// The width is fixed, so a longer message makes the dialog taller, not wider.
QSize MessageDialog::sizeHint() const { return {kStoreDialogsDialogWidth, heightForWidth(kStoreDialogsDialogWidth)}; }

// Takes the content by value: a coroutine keeps its parameters in its frame, where a reference
// could dangle across the wait.
QCoro::Task<QVariant> showMessageDialog(QWidget *context, MessageDialogContent content)
{
    co_return co_await ui::routeResult(ui::DialogRoute::open(context, new MessageDialog(content)));
}

QCoro::Task<> showPaymentSuccessDialog(QWidget *context)
{
    const auto &texts = l10n::appL10n();
    MessageDialogContent content{ui::AppIcon::success, texts.purchaseSuccessful(), QStringLiteral("支付成功，套餐已生效"),
                           QString(), {{texts.confirm(), true, true}}};
    // The answer is dropped; the await just holds the caller until the dialog has finished.
    co_await showMessageDialog(context, std::move(content));
}

QCoro::Task<bool> showOrderPaymentDialog(QWidget *context, QString url, bool couldNotOpen)
{
    // couldNotOpen changes the icon and the message only. The link is passed as the detail in both
    // cases, so it can be copied even after the browser did open.
    MessageDialogContent content{couldNotOpen ? ui::AppIcon::warning : ui::AppIcon::info, QStringLiteral("完成支付"),
                           couldNotOpen ? QStringLiteral("无法打开浏览器，请复制链接手动打开")
                                        : QStringLiteral("已在浏览器中打开支付页面，请完成支付"),
                           url, {{QStringLiteral("我已支付"), true, false}}};
    const QVariant answer = co_await showMessageDialog(context, std::move(content));
    // This is the user's own statement, not a check of the payment. An invalid QVariant converts
    // to false, so an answer without a value does not count as paid.
    co_return answer.toBool();
}

} // namespace solvane::store
