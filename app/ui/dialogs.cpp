/*
 * Builds two dialog bodies, a confirmation with two buttons and a wait notice without any, and
 * opens them in a DialogRoute. Each passes an empty widget to DialogFrame and fills it through
 * child() with a column of badge and labels. A confirmation's answer leaves first as the dialog's
 * own signal and then as the route's result.
 */
#include "ui/dialogs.h"

#include "ui/app_theme.h"
#include "ui/circle_badge.h"
#include "ui/dialog_labels.h"
#include "ui/gradient_button.h"
#include "ui/theme_access.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace solvane::ui {
namespace {

constexpr int kDialogWidth = 360;
constexpr int kWarningIconSize = 28;
constexpr qreal kDialogsSpinnerStroke = 2;
constexpr int kDialogsSpinnerInset = 18;

// The dialog's width: its own, unless the window is narrower.
QSize dialogHint(const QWidget *dialog)
{
    // Wrapped text makes the height depend on the width. At 360 the frame's padding of 24 on both
    // sides leaves 312 for the column; in a narrower window the route asks again with the width it
    // grants.
    return {kDialogWidth, dialog->heightForWidth(kDialogWidth)};
}

} // namespace

ConfirmDialog::ConfirmDialog(const Texts &texts, QWidget *parent)
    : DialogFrame(new QWidget, parent)
    , m_badge(new CircleBadge(AppIcon::warning, kWarningIconSize))
    , m_title(centredDialogLabel(texts.title, 20, 700))
    , m_message(centredDialogLabel(texts.message, 14, 400))
    , m_confirm(new GradientButton(texts.confirmText, [this] { answer(true); },
                                   GradientButton::Options{true, true}))
    , m_cancel(new GradientButton(texts.cancelText, [this] { answer(false); },
                                  GradientButton::Options{false, false}))
{
    // The badge, labels and buttons are created without a parent; adding them to this layout gives
    // them one, and so an owner.
    auto *column = new QVBoxLayout(child());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_badge, 0, Qt::AlignHCenter);
    column->addSpacing(20);
    column->addWidget(m_title);
    column->addSpacing(12);
    column->addWidget(m_message);
    column->addSpacing(24);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addWidget(m_cancel, 1);
    buttons->addWidget(m_confirm, 1);
    column->addLayout(buttons);
    applyColors();
    followTheme(this, [this] { applyColors(); });
}

DialogRoute *ConfirmDialog::show(QWidget *context, const Texts &texts)
{
    // A dismissed dialog yields an invalid QVariant, which also converts to false, so test
    // isValid() to tell it from a cancel.
    return DialogRoute::open(context, new ConfirmDialog(texts));
}

QSize ConfirmDialog::sizeHint() const { return dialogHint(this); }

void ConfirmDialog::answer(bool confirmed)
{
    // Sent while the route is still open. If a slot closes the route itself, that result stands
    // and the close below does nothing.
    Q_EMIT answered(confirmed);
    if (DialogRoute *route = DialogRoute::enclosing(this))
        route->close(confirmed);
}

void ConfirmDialog::applyColors()
{
    const ColorScheme scheme = appColorScheme();
    m_badge->setLook({scheme.errorContainer, scheme.error, scheme.onErrorContainer});
    setLabelTextColor(m_title, appPalette().textPrimaryColor());
    setLabelTextColor(m_message, appPalette().textSecondaryColor());
    update();
}

LoadingDialog::LoadingDialog(const QString &message, QWidget *parent)
    : DialogFrame(new QWidget, parent)
    , m_badge(new CircleBadge(kDialogsSpinnerStroke, kDialogsSpinnerInset))
    , m_message(centredDialogLabel(message, 20, 700))
{
    auto *column = new QVBoxLayout(child());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_badge, 0, Qt::AlignHCenter);
    column->addSpacing(20);
    column->addWidget(m_message);
    applyColors();
    followTheme(this, [this] { applyColors(); });
}

DialogRoute *LoadingDialog::show(QWidget *context, const QString &message)
{
    DialogRoute::Options options;
    // This turns off Escape as well, so the caller has to keep the returned route and close it.
    options.barrierDismissible = false;
    return DialogRoute::open(context, new LoadingDialog(message), options);
}

QSize LoadingDialog::sizeHint() const { return dialogHint(this); }

void LoadingDialog::applyColors()
{
    const AppColors colors = appColors();
    m_badge->setLook({colors.infoBackground, colors.infoBorder, colors.infoColor});
    setLabelTextColor(m_message, appPalette().textPrimaryColor());
    update();
}

} // namespace solvane::ui
