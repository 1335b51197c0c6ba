#include "store/delete_account_dialog.h"

#include "l10n/app_locale.h"
#include "shell/ui/dialog_route.h"
#include "shell/ui/glyph_view.h"
#include "shell/ui/gradient_button.h"
#include "shell/ui/theme_access.h"
#include "shell/ui/toast.h"
#include "store/store_widgets.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace solvane::store {
namespace {

constexpr int kDialogWidth = 400;
constexpr qreal kWarningTint = 0.12;

void closeWith(QWidget *body, const QVariant &result)
{
    if (shell::DialogRoute *route = shell::DialogRoute::enclosing(body))
        route->close(result);
}

} // namespace

DeleteAccountDialog::DeleteAccountDialog(QWidget *parent)
    : DialogFrame(new QWidget, parent)
    , m_confirm(new shell::GradientButton(l10n::appL10n().confirm(), [this] { closeWith(this, true); },
                                          shell::GradientButton::Options{true, true}))
    , m_cancel(new shell::GradientButton(l10n::appL10n().cancel(), [this] { closeWith(this, false); },
                                         shell::GradientButton::Options{false, false}))
{
    const auto &texts = l10n::appL10n();
    const QColor error = shell::appColorScheme().error;
    auto *column = new QVBoxLayout(child());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    auto *warning = new shell::GlyphView(shell::AppIcon::warning, 26);
    warning->setColor(error);
    titleRow->addWidget(warning);
    QLabel *title = plainLabel(texts.deleteAccount(), 20, 700);
    setLabelColor(title, shell::appPalette().textPrimaryColor());
    titleRow->addWidget(title, 1);
    column->addLayout(titleRow);

    QLabel *message = plainLabel(texts.deleteAccountConfirm(), 14);
    message->setWordWrap(true);
    setLabelColor(message, shell::appPalette().textSecondaryColor());
    column->addWidget(message);

    auto *box = new QWidget;
    box->setAutoFillBackground(true);
    QPalette fill = box->palette();
    QColor tint = error;
    tint.setAlphaF(float(kWarningTint));
    fill.setColor(QPalette::Window, tint);
    box->setPalette(fill);
    auto *boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(12, 10, 12, 10);
    auto *icon = new shell::GlyphView(shell::AppIcon::info, 16);
    icon->setColor(error);
    boxRow->addWidget(icon, 0, Qt::AlignTop);
    QLabel *warningText = plainLabel(texts.deleteAccountWarning(), 13, 600);
    warningText->setWordWrap(true);
    setLabelColor(warningText, error);
    boxRow->addWidget(warningText, 1);
    column->addWidget(box);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addWidget(m_cancel, 1);
    buttons->addWidget(m_confirm, 1);
    column->addSpacing(6);
    column->addLayout(buttons);
}

QSize DeleteAccountDialog::sizeHint() const { return {kDialogWidth, heightForWidth(kDialogWidth)}; }

shell::DialogRoute *openDeleteAccountDialog(QWidget *context)
{
    shell::DialogRoute *route = shell::DialogRoute::open(context, new DeleteAccountDialog);
    QPointer<QWidget> guard(context);
    QObject::connect(route, &shell::DialogRoute::closed, context, [guard](const QVariant &result) {
        if (guard && result.toBool())
            shell::showWarningToast(guard, QString::fromLatin1(kContactSupportToDelete));
    });
    return route;
}

} // namespace solvane::store
