#include "store/store_dialogs.h"

#include "l10n/app_locale.h"
#include "shell/ui/app_theme.h"
#include "shell/ui/circle_badge.h"
#include "shell/ui/dialog_route.h"
#include "shell/ui/gradient_button.h"
#include "shell/ui/route_result.h"
#include "shell/ui/theme_access.h"
#include "store/store_widgets.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace solvane::store {
namespace {

constexpr int kDialogWidth = 380;
constexpr int kIconSize = 28;
constexpr int kDetailLines = 3;

QWidget *detailBox(const QString &detail)
{
    auto *text = new ElidedText(detail, 12, kDetailLines);
    text->setColor(shell::appPalette().textSecondaryColor());
    auto *box = new QWidget;
    box->setAutoFillBackground(true);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Window, shell::appPalette().subtleFillColor());
    box->setPalette(palette);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->addWidget(text);
    return box;
}

shell::CircleBadge::Look badgeLook(shell::AppIcon icon)
{
    const shell::AppColors colors = shell::appColors();
    switch (icon) {
    case shell::AppIcon::success:
        return {colors.successBackground, colors.successBorder, colors.successColor};
    case shell::AppIcon::warning:
        return {colors.warningBackground, colors.warningBorder, colors.warningColor};
    case shell::AppIcon::error: {
        const shell::ColorScheme scheme = shell::appColorScheme();
        return {scheme.errorContainer, scheme.error, scheme.error};
    }
    default:
        break;
    }
    return {colors.infoBackground, colors.infoBorder, colors.infoColor};
}

} // namespace

MessageDialog::MessageDialog(const MessageDialogContent &content, QWidget *parent)
    : DialogFrame(new QWidget, parent)
{
    const auto &palette = shell::appPalette();
    auto *column = new QVBoxLayout(child());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    auto *badge = new shell::CircleBadge(content.icon, kIconSize);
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
    if (!content.detail.isEmpty())
        column->addWidget(detailBox(content.detail));
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    for (const DialogButton &button : content.buttons) {
        const QVariant result = button.result;
        buttons->addWidget(new shell::GradientButton(
                               button.label,
                               [this, result] {
                                   if (shell::DialogRoute *route = shell::DialogRoute::enclosing(this))
                                       route->close(result);
                               },
                               shell::GradientButton::Options{button.primary, false}),
                           1);
    }
    column->addSpacing(6);
    column->addLayout(buttons);
}

QSize MessageDialog::sizeHint() const { return {kDialogWidth, heightForWidth(kDialogWidth)}; }

QCoro::Task<QVariant> showMessageDialog(QWidget *context, MessageDialogContent content)
{
    co_return co_await shell::routeResult(shell::DialogRoute::open(context, new MessageDialog(content)));
}

QCoro::Task<> showPaymentSuccessDialog(QWidget *context)
{
    const auto &texts = l10n::appL10n();
    MessageDialogContent content{shell::AppIcon::success, texts.purchaseSuccessful(), QStringLiteral("支付成功，套餐已生效"),
                           QString(), {{texts.confirm(), true, true}}};
    co_await showMessageDialog(context, std::move(content));
}

QCoro::Task<bool> showOrderPaymentDialog(QWidget *context, QString url, bool couldNotOpen)
{
    MessageDialogContent content{couldNotOpen ? shell::AppIcon::warning : shell::AppIcon::info, QStringLiteral("完成支付"),
                           couldNotOpen ? QStringLiteral("无法打开浏览器，请复制链接手动打开")
                                        : QStringLiteral("已在浏览器中打开支付页面，请完成支付"),
                           url, {{QStringLiteral("我已支付"), true, false}}};
    const QVariant answer = co_await showMessageDialog(context, std::move(content));
    co_return answer.toBool();
}

} // namespace solvane::store
