/*
 * Shows a dialog for adding a subscription or for naming one whose URL is fixed, and hands the
 * answer to a waiting coroutine. Depending on the mode the constructor makes either an editable
 * URL field or a read-only URL label, so code that touches them checks which one exists.
 * Confirming closes the enclosing route with a list of URL and name, which the coroutine turns
 * into the answer struct.
 */
#include "connection/subscription_dialog.h"

#include "connection/free_mode_widgets.h"
#include "l10n/app_locale.h"
#include "ui/app_theme.h"
#include "ui/dialog_route.h"
#include "ui/gradient_button.h"
#include "ui/theme_access.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <qcoro/qcorosignal.h>

namespace solvane::connection {
namespace {

constexpr int kDialogWidth = 380;
constexpr int kFieldRadius = 12;
constexpr int kFieldHeight = 44;

QString fieldStyle(bool light)
{
    const QString fill = light ? QStringLiteral("#F1F3F5") : QStringLiteral("rgba(255,255,255,13)");
    const QString text = light ? QStringLiteral("#1F2933") : QStringLiteral("#F5F7FA");
    // The same look is given to QLabel so that the read-only URL resembles an input field. The
    // first arg() fills %1 and %2 together, leaving %3 for the radius.
    return QStringLiteral("QLineEdit { background: %1; color: %2; border: none; border-radius: %3px; padding: 0 12px; }"
                          "QLabel { background: %1; color: %2; border-radius: %3px; padding: 0 12px; }")
        .arg(fill, text)
        .arg(kFieldRadius);
}

QLineEdit *makeField(const QString &text, const QString &hint)
{
    auto *field = new QLineEdit(text);
    field->setPlaceholderText(hint);
    field->setFont(ui::appFont(14));
    field->setFixedHeight(kFieldHeight);
    return field;
}

} // namespace

SubscriptionDialog::SubscriptionDialog(const QString &url, const QString &initialName, bool isAdd, QWidget *parent)
    : DialogFrame(new QWidget, parent)
    , m_isAdd(isAdd)
    , m_url(url)
    , m_title(makeFreeLabel(isAdd ? l10n::appL10n().addSubscription() : l10n::appL10n().subscription(), 20, 700))
    , m_nameField(makeField(initialName, l10n::appL10n().optional()))
    , m_cancel(new ui::GradientButton(l10n::appL10n().cancel(), ui::popDialogClosure(this),
                                         ui::GradientButton::Options{false, false}))
    , m_confirm(new ui::GradientButton(l10n::appL10n().confirm(), [this] { confirm(); }))
{
    auto *column = new QVBoxLayout(child());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(m_title);
    if (isAdd) {
        m_urlField = makeField(url, QStringLiteral("https://"));
        m_urlField->setInputMethodHints(Qt::ImhUrlCharactersOnly);
        column->addWidget(m_urlField);
    } else {
        // Starts empty because the text is shortened to fit in showEvent(); the tooltip carries
        // the full URL.
        m_urlText = makeFreeLabel(QString(), 13, 400);
        m_urlText->setFixedHeight(kFieldHeight);
        m_urlText->setToolTip(url);
        column->addWidget(m_urlText);
    }
    column->addWidget(m_nameField);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addWidget(m_cancel, 1);
    buttons->addWidget(m_confirm, 1);
    column->addSpacing(8);
    column->addLayout(buttons);
    applyColors();
    ui::followTheme(this, [this] { applyColors(); });
}

QSize SubscriptionDialog::sizeHint() const { return {kDialogWidth, heightForWidth(kDialogWidth)}; }

void SubscriptionDialog::confirm()
{
    const QString url = m_isAdd ? m_urlField->text().trimmed() : m_url.trimmed();
    // An empty URL keeps the dialog open when adding. The name may be empty in both modes.
    if (m_isAdd && url.isEmpty())
        return;
    // Order and length matter: showSubscriptionDialog() reads the URL first, the name second, and
    // accepts exactly two entries.
    const QStringList answer{url, m_nameField->text().trimmed()};
    if (ui::DialogRoute *route = ui::DialogRoute::enclosing(this))
        route->close(answer);
}

void SubscriptionDialog::showEvent(QShowEvent *event)
{
    DialogFrame::showEvent(event);
    if (!m_urlText)
        return;
    // The URL box is one line; its width is known only now.
    m_urlText->setText(m_urlText->fontMetrics().elidedText(m_url, Qt::ElideRight, m_urlText->width() - 24));
    QPointer<QLineEdit> name(m_nameField);
    // Focus is set once control returns to the event loop, after the current show handling. With
    // the field as context the call is dropped if the field is destroyed first.
    QTimer::singleShot(0, name, [name] { name->setFocus(); });
}

void SubscriptionDialog::applyColors()
{
    setLabelColor(m_title, ui::appPalette().textPrimaryColor());
    const QString style = fieldStyle(ui::isLightTheme());
    m_nameField->setStyleSheet(style);
    if (m_urlField)
        m_urlField->setStyleSheet(style);
    if (m_urlText)
        m_urlText->setStyleSheet(style);
    update();
}

QCoro::Task<std::optional<SubscriptionDialogAnswer>> showSubscriptionDialog(QWidget *context, QString url,
                                                                           QString initialName, bool isAdd)
{
    ui::DialogRoute *route = ui::DialogRoute::open(context, new SubscriptionDialog(url, initialName, isAdd));
    // Suspends until the route reports that it closed; context is not used after this point, so it
    // need not outlive the dialog.
    const QVariant result = co_await qCoro(route, &ui::DialogRoute::closed);
    const QStringList answer = result.toStringList();
    // A result without the two strings from confirm(), such as an empty one, counts as no answer.
    if (answer.size() != 2)
        co_return std::nullopt;
    co_return SubscriptionDialogAnswer{answer[0], answer[1]};
}

} // namespace solvane::connection
