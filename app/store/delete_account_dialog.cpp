/*
 * Builds a warning dialog whose two buttons close the enclosing route with true or false, and
 * answers a true result with a toast that points to support. The dialog itself knows only its
 * route; what follows from the answer is decided in openDeleteAccountDialog(), which listens to
 * the route's closed signal.
 */
#include "store/delete_account_dialog.h"

#include "l10n/app_locale.h"
#include "store/store_widgets.h"
#include "ui/dialog_route.h"
#include "ui/glyph_view.h"
#include "ui/gradient_button.h"
#include "ui/theme_access.h"
#include "ui/toast.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace solvane::store {
namespace {

constexpr int kDeleteAccountDialogDialogWidth = 400;
constexpr qreal kWarningTint = 0.12;

// Looks the route up at the time of the tap, because the dialog is constructed before a route
// holds it. Outside a route the tap does nothing.
void closeWith(QWidget *body, const QVariant &result)
{
    if (ui::DialogRoute *route = ui::DialogRoute::enclosing(body))
        route->close(result);
}

} // namespace

DeleteAccountDialog::DeleteAccountDialog(QWidget *parent)
    : DialogFrame(new QWidget, parent)
    , m_confirm(new ui::GradientButton(l10n::appL10n().confirm(), [this] { closeWith(this, true); },
                                          ui::GradientButton::Options{true, true}))
    , m_cancel(new ui::GradientButton(l10n::appL10n().cancel(), [this] { closeWith(this, false); },
                                         ui::GradientButton::Options{false, false}))
{
    const auto &texts = l10n::appL10n();
    // The colours are read once, during construction, and set on the widgets; this dialog
    // registers no theme callback.
    const QColor error = ui::appColorScheme().error;
    auto *column = new QVBoxLayout(child());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    auto *warning = new ui::GlyphView(ui::AppIcon::warning, 26);
    warning->setColor(error);
    titleRow->addWidget(warning);
    QLabel *title = plainLabel(texts.deleteAccount(), 20, 700);
    setLabelColor(title, ui::appPalette().textPrimaryColor());
    titleRow->addWidget(title, 1);
    column->addLayout(titleRow);

    QLabel *message = plainLabel(texts.deleteAccountConfirm(), 14);
    message->setWordWrap(true);
    setLabelColor(message, ui::appPalette().textSecondaryColor());
    column->addWidget(message);

    auto *box = new QWidget;
    // The tint reaches the screen only with auto fill on, since it is set as the palette's Window
    // colour.
    box->setAutoFillBackground(true);
    QPalette fill = box->palette();
    QColor tint = error;
    // Keeps the error hue and lowers its opacity to 0.12, about 31 of 255, so the text in the full
    // error colour stays readable on it.
    tint.setAlphaF(float(kWarningTint));
    fill.setColor(QPalette::Window, tint);
    box->setPalette(fill);
    auto *boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(12, 10, 12, 10);
    auto *icon = new ui::GlyphView(ui::AppIcon::info, 16);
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

// The width is fixed at 400 and the height follows from the wrapped texts at that width.
QSize DeleteAccountDialog::sizeHint() const { return {kDeleteAccountDialogDialogWidth, heightForWidth(kDeleteAccountDialogDialogWidth)}; }

ui::DialogRoute *openDeleteAccountDialog(QWidget *context)
{
    ui::DialogRoute *route = ui::DialogRoute::open(context, new DeleteAccountDialog);
    QPointer<QWidget> guard(context);
    // With context as the receiver, Qt drops the connection when that widget is destroyed. A
    // result that is false or invalid converts to false, so just Confirm leads to the toast.
    QObject::connect(route, &ui::DialogRoute::closed, context, [guard](const QVariant &result) {
        if (guard && result.toBool())
            ui::showWarningToast(guard, QString::fromLatin1(kContactSupportToDelete));
    });
    // The caller gets the open route and can follow its closing as well.
    return route;
}

} // namespace solvane::store
