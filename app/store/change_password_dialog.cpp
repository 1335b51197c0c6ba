/*
 * Collects the current password and a new one typed twice, checks them locally and hands them to
 * the injected Submit coroutine. Confirm runs submitPasswordChange(), which starts submit(); that
 * validates, shows the busy face, awaits the sending and either closes the route with true or
 * shows the error and lets the user try again. m_loading and m_error hold the sending state, and
 * showState() carries them to the widgets. runChangePasswordDialog() supplies the panel call as
 * Submit and turns a true result into a toast.
 */
#include "store/change_password_dialog.h"

#include "diagnostics/error_hooks.h"
#include "l10n/app_locale.h"
#include "panel/panel_api.h"
#include "store/store_widgets.h"
#include "ui/app_theme.h"
#include "ui/dialog_route.h"
#include "ui/glyph_view.h"
#include "ui/gradient_button.h"
#include "ui/pressable_area.h"
#include "ui/route_result.h"
#include "ui/theme_access.h"
#include "ui/toast.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace solvane::store {
namespace {

constexpr int kChangePasswordDialogDialogWidth = 400;
// Wider than any window: the route narrows the dialog to the window's width.
constexpr int kFullWidth = 10'000;
// The badge's drawing is given in fractions of this side, so the padlock scales with it.
constexpr int kLockSide = 40;
constexpr int kEyeSide = 32;
constexpr int kSpinnerSide = 18;
const QString kExceptionPrefix = QStringLiteral("Exception: ");
// Masked / shown, as the eye button's face.
const QString kMaskedGlyph = QStringLiteral("◎");
const QString kShownGlyph = QStringLiteral("◉");

// A padlock in a tinted rounded box.
class LockBadge : public QWidget {
public:
    LockBadge()
    {
        setFixedSize(kLockSide, kLockSide);
        // The colour is read in paintEvent(), so a repaint is enough to pick up a new theme.
        ui::followTheme(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const QColor primary = ui::appColorScheme().primary;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintTintedBox(painter, QRectF(rect()), primary, 0.15, 10);
        const qreal s = kLockSide;
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(primary, 2.2, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, so 180 * 16 draws the upper half circle.
        // With s = 40 the arc's box starts at y 8.8 and is 13.6 high, so its ends lie at y 15.6,
        // exactly where the two legs start (0.39 * 40).
        painter.drawArc(QRectF(s * 0.34, s * 0.22, s * 0.32, s * 0.34), 0, 180 * 16);
        painter.drawLine(QPointF(s * 0.34, s * 0.39), QPointF(s * 0.34, s * 0.46));
        painter.drawLine(QPointF(s * 0.66, s * 0.39), QPointF(s * 0.66, s * 0.46));
        // The body is filled without an outline. Its top at y 18 lies above the legs' end at y
        // 18.4, so no gap shows between them.
        painter.setPen(Qt::NoPen);
        painter.setBrush(primary);
        painter.drawRoundedRect(QRectF(s * 0.28, s * 0.45, s * 0.44, s * 0.32), 3, 3);
    }
};

QLabel *fieldLabel(const QString &text)
{
    QLabel *label = plainLabel(text, 13, 600);
    // applyColors() finds the labels by this object name; a label without it would miss theme
    // changes.
    label->setObjectName(QStringLiteral("fieldLabel"));
    return label;
}

} // namespace

// The members are built in the order the header declares them, and the button closures capture
// this but run only on a tap, after construction. The body widgets get their parents when the
// layouts take them in.
ChangePasswordDialog::ChangePasswordDialog(Submit onSubmit, QWidget *parent)
    : DialogFrame(new QWidget, parent)
    , m_onSubmit(std::move(onSubmit))
    , m_errorBox(new QWidget)
    , m_errorText(plainLabel(QString(), 13))
    , m_title(plainLabel(l10n::appL10n().resetPassword(), 20, 700))
    , m_confirmFace(new QStackedWidget)
    , m_confirmButton(new ui::GradientButton(l10n::appL10n().confirm(), [this] { submitPasswordChange(); }))
    , m_cancelButton(new ui::GradientButton(l10n::appL10n().cancel(), ui::popDialogClosure(this),
                                               ui::GradientButton::Options{false, false}))
{
    const auto &texts = l10n::appL10n();
    auto *column = new QVBoxLayout(child());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(new LockBadge);
    header->addWidget(m_title, 1);
    header->addWidget(ui::makeGlyphButton(ui::AppIcon::error, 20, QStringLiteral("Close"),
                                             ui::popDialogClosure(this)));
    column->addLayout(header);

    auto *errorRow = new QHBoxLayout(m_errorBox);
    errorRow->setContentsMargins(12, 10, 12, 10);
    errorRow->setSpacing(8);
    auto *errorIcon = new ui::GlyphView(ui::AppIcon::error, 18);
    errorIcon->setObjectName(QStringLiteral("errorIcon"));
    errorRow->addWidget(errorIcon, 0, Qt::AlignTop);
    m_errorText->setWordWrap(true);
    errorRow->addWidget(m_errorText, 1);
    // Without the auto fill the palette tint set in applyColors() would not be painted behind the
    // error text.
    m_errorBox->setAutoFillBackground(true);
    m_errorBox->hide();
    column->addWidget(m_errorBox);

    // Builds one labelled row and stores its widgets in the given field. All three fields must be
    // filled before applyColors() runs, because it dereferences their eye and message pointers.
    auto addField = [&](PasswordField &field, const QString &label) {
        column->addSpacing(4);
        column->addWidget(fieldLabel(label));
        field.input = new QLineEdit;
        field.input->setEchoMode(QLineEdit::Password);
        field.input->setFont(ui::appFont(14));
        field.input->setAccessibleName(label);
        QLabel *face = plainLabel(kMaskedGlyph, 16);
        face->setAlignment(Qt::AlignCenter);
        face->setFixedSize(kEyeSide, kEyeSide);
        QLineEdit *input = field.input;
        ui::PressableArea::Options eye;
        eye.semanticLabel = QStringLiteral("Show password");
        // Half of the 32 pixel side gives 16, a fully round press area.
        eye.borderRadius = kEyeSide / 2;
        eye.onTap = [input, face] {
            // The echo mode is the only record of whether the text is masked. From Password, a tap
            // switches to Normal and the shown glyph; the next tap reverses both.
            const bool masked = input->echoMode() == QLineEdit::Password;
            input->setEchoMode(masked ? QLineEdit::Normal : QLineEdit::Password);
            face->setText(masked ? kShownGlyph : kMaskedGlyph);
        };
        field.eye = new ui::PressableArea(face, eye);
        auto *row = new QHBoxLayout;
        row->setSpacing(6);
        row->addWidget(field.input, 1);
        row->addWidget(field.eye);
        column->addLayout(row);
        field.message = plainLabel(QString(), 12);
        field.message->setWordWrap(true);
        // A hidden label takes no room in the layout, so the row grows only once validate() has a
        // message for it.
        field.message->hide();
        column->addWidget(field.message);
    };
    addField(m_current, texts.password());
    addField(m_new, texts.newPassword());
    addField(m_confirm, texts.confirmPassword());

    // While sending, a disabled face with a spinner stands where Confirm was.
    auto *spinner = new ui::ProgressRing(kSpinnerSide, 2);
    spinner->setColor(Qt::white);
    auto *busy = new ui::GradientButton(QString(), {});
    auto *busyLayout = new QHBoxLayout(busy);
    busyLayout->addWidget(spinner, 0, Qt::AlignCenter);
    // The order matters: showState() selects page 0 for Confirm and page 1 for the busy face.
    m_confirmFace->addWidget(m_confirmButton);
    m_confirmFace->addWidget(busy);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addWidget(m_cancelButton, 1);
    buttons->addWidget(m_confirmFace, 1);
    column->addSpacing(8);
    column->addLayout(buttons);

    // Colours the finished widgets once; the same function then serves later theme changes, so it
    // must be repeatable.
    applyColors();
    ui::followTheme(this, [this] { applyColors(); });
}

// A compact window gets the 10000 pixel hint and others get 400, while the height is measured for
// a width of 400 in both cases.
QSize ChangePasswordDialog::sizeHint() const
{
    const int width = ui::isCompactWidth(this) ? kFullWidth : kChangePasswordDialogDialogWidth;
    return {width, heightForWidth(kChangePasswordDialogDialogWidth)};
}

std::optional<QString> ChangePasswordDialog::validateCurrentPassword(const QString &text) const
{
    if (text.isEmpty())
        return l10n::appL10n().pleaseEnterPassword();
    return std::nullopt;
}

// Five characters are too short and six pass. A character outside the basic plane takes two code
// units, so three such emoji also reach the minimum of 6.
std::optional<QString> ChangePasswordDialog::validateNewPassword(const QString &text) const
{
    if (text.isEmpty())
        return l10n::appL10n().pleaseEnterPassword();
    // QString::size counts UTF-16 code units.
    if (text.size() < kMinPasswordLength)
        return l10n::appL10n().passwordTooShort();
    return std::nullopt;
}

// Compares with what the new password field holds at that moment, not with a validated value. With
// "abc" in both fields this check passes, and only the new password field reports that it is too
// short.
std::optional<QString> ChangePasswordDialog::validateConfirmPassword(const QString &text) const
{
    if (text.isEmpty())
        return l10n::appL10n().pleaseEnterPassword();
    if (text != m_new.input->text())
        return l10n::appL10n().passwordsDoNotMatch();
    return std::nullopt;
}

// Drops a call while a change is being sent. The QCoro task starts running at once and submit()
// sets m_loading before its first await, so a second call already sees the flag.
void ChangePasswordDialog::submitPasswordChange()
{
    if (!m_loading)
        diagnostics::runDetached(submit());
}

// Runs all three checks without stopping at the first failure, so each field shows its own message
// and a field that has become valid loses its old one.
bool ChangePasswordDialog::validate()
{
    bool valid = true;
    auto check = [&valid](const PasswordField &field, const std::optional<QString> &message) {
        field.message->setText(message.value_or(QString()));
        field.message->setVisible(message.has_value());
        valid = valid && !message;
    };
    check(m_current, validateCurrentPassword(m_current.input->text()));
    check(m_new, validateNewPassword(m_new.input->text()));
    check(m_confirm, validateConfirmPassword(m_confirm.input->text()));
    return valid;
}

// A failed validation returns before m_loading is set, so Confirm stays usable and an error from
// an earlier attempt stays visible. Past that point the old error is cleared before sending.
QCoro::Task<> ChangePasswordDialog::submit()
{
    QPointer<ChangePasswordDialog> self(this);
    if (!validate())
        co_return;
    m_loading = true;
    m_error.reset();
    showState();
    try {
        QCoro::Task<> sending = m_onSubmit(m_current.input->text(), m_new.input->text());
        co_await std::move(sending);
        // The dialog may be gone once the sending resumes, on success as well as on failure, so no
        // member is touched before this test.
        if (!self)
            co_return;
        if (ui::DialogRoute *route = ui::DialogRoute::enclosing(this))
            route->close(true);
    } catch (...) {
        if (!self)
            co_return;
        // Turns "Exception: Wrong password" into "Wrong password". QString::remove takes out every
        // occurrence of the prefix, not just a leading one.
        m_error = diagnostics::describeException(std::current_exception()).remove(kExceptionPrefix);
    }
    m_loading = false;
    showState();
}

// Must be called after each change of m_error or m_loading, since nothing else updates these
// widgets from them.
void ChangePasswordDialog::showState()
{
    m_errorText->setText(m_error.value_or(QString()));
    m_errorBox->setVisible(m_error.has_value());
    m_confirmFace->setCurrentIndex(m_loading ? 1 : 0);
}

void ChangePasswordDialog::applyColors()
{
    const auto &palette = ui::appPalette();
    const ui::ColorScheme scheme = ui::appColorScheme();
    setLabelColor(m_title, palette.textPrimaryColor());
    for (QLabel *label : child()->findChildren<QLabel *>(QStringLiteral("fieldLabel")))
        setLabelColor(label, palette.textSecondaryColor());
    for (const PasswordField *field : {&m_current, &m_new, &m_confirm}) {
        setLabelColor(field->message, scheme.error);
        // The cast relies on addField() giving each eye button a QLabel as its child; another kind
        // of face would make it invalid.
        setLabelColor(static_cast<QLabel *>(field->eye->child()), palette.textSecondaryColor());
    }
    setLabelColor(m_errorText, scheme.error);
    if (auto *icon = m_errorBox->findChild<ui::GlyphView *>(QStringLiteral("errorIcon")))
        icon->setColor(scheme.error);
    // Changes just the Window role in a copy of the box's palette, so its other colours stay. An
    // alpha of 0.12 is about 31 of 255.
    QPalette fill = m_errorBox->palette();
    QColor tint = scheme.error;
    tint.setAlphaF(0.12f);
    fill.setColor(QPalette::Window, tint);
    m_errorBox->setPalette(fill);
    update();
}

// Resumes once the route has delivered its result. The guard covers the wait, in which context may
// be destroyed.
QCoro::Task<> runChangePasswordDialog(QWidget *context)
{
    QPointer<QWidget> guard(context);
    // The lambda captures nothing, and its coroutine keeps both strings as its own parameters, so
    // it doesn't depend on the closure's lifetime. A failure of the panel call passes through to
    // the catch in submit().
    auto *dialog = new ChangePasswordDialog([](QString current, QString next) -> QCoro::Task<> {
        QCoro::Task<> change = panel::panelApi().changePassword(std::move(current), std::move(next));
        co_await std::move(change);
    });
    QCoro::Task<QVariant> closing = ui::routeResult(ui::DialogRoute::open(context, dialog));
    const QVariant result = co_await std::move(closing);
    // An invalid or false QVariant gives false here, so leaving without a change shows no toast.
    if (guard && result.toBool())
        ui::showSuccessToast(guard, l10n::appL10n().success());
}

} // namespace solvane::store
