/*
 * Stacks three badges, a text and a retry button in one centred column and shows only those that
 * fit the current state. The three show methods each set the state, the retry handler and the
 * visibility of every child, so they can follow one another in any order. Colours are kept apart
 * in applyColors, which runs at construction and again as the theme callback.
 */
#include "ui/load_state_view.h"

#include "ui/app_theme.h"
#include "ui/circle_badge.h"
#include "ui/gradient_button.h"
#include "ui/theme_access.h"

#include <QLabel>
#include <QVBoxLayout>

namespace solvane::ui {
namespace {

constexpr qreal kLoadStateViewSpinnerStroke = 3;
constexpr int kLoadStateViewSpinnerInset = 16;
constexpr int kLoadStateViewIconSize = 28;
constexpr int kTextWidth = 360;
constexpr int kRetryMinWidth = 120;

} // namespace

LoadStateView::LoadStateView(const QString &retryLabel, QWidget *parent)
    : QWidget(parent)
    , m_spinner(new CircleBadge(kLoadStateViewSpinnerStroke, kLoadStateViewSpinnerInset))
    , m_errorIcon(new CircleBadge(AppIcon::error, kLoadStateViewIconSize))
    , m_emptyIcon(new CircleBadge(AppIcon::info, kLoadStateViewIconSize))
    , m_text(new QLabel)
    , m_retry(new GradientButton(retryLabel, [this] {
        if (m_onRetry)
            m_onRetry();
    }))
{
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setFont(appFont(14));
    m_text->setMaximumWidth(kTextWidth);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_retry->setMinimumWidth(kRetryMinWidth);

    auto *column = new QVBoxLayout(this);
    column->setSpacing(16);
    // This stretch and the one at the end share the spare height, which keeps the column
    // vertically centred.
    column->addStretch(1);
    // A hidden widget takes no room in a box layout, so the badges can share the column and the
    // visible one always sits directly above the text.
    for (QWidget *badge : {static_cast<QWidget *>(m_spinner), static_cast<QWidget *>(m_errorIcon),
                           static_cast<QWidget *>(m_emptyIcon)})
        column->addWidget(badge, 0, Qt::AlignHCenter);
    column->addWidget(m_text, 0, Qt::AlignHCenter);
    column->addWidget(m_retry, 0, Qt::AlignHCenter);
    column->addStretch(1);

    applyColors();
    followTheme(this, [this] { applyColors(); });
    // Must follow the creation of the children, since it shows or hides each of them.
    showLoading();
}

void LoadStateView::showLoading()
{
    m_state = State::loading;
    m_onRetry = {};
    m_spinner->show();
    m_errorIcon->hide();
    m_emptyIcon->hide();
    m_text->clear();
    m_text->hide();
    m_retry->hide();
}

void LoadStateView::showError(const QString &text, std::function<void()> onRetry)
{
    m_state = State::error;
    // Replaces the handler of an earlier error. With an empty function the button still appears,
    // but tapping it does nothing.
    m_onRetry = std::move(onRetry);
    m_spinner->hide();
    m_errorIcon->show();
    m_emptyIcon->hide();
    m_text->setText(text);
    m_text->show();
    m_retry->show();
}

void LoadStateView::showEmpty(const QString &text)
{
    m_state = State::empty;
    m_onRetry = {};
    m_spinner->hide();
    m_errorIcon->hide();
    m_emptyIcon->show();
    m_text->setText(text);
    m_text->show();
    m_retry->hide();
}

// The label is emptied while loading as well, so this agrees with what is on screen.
QString LoadStateView::text() const { return m_state == State::loading ? QString() : m_text->text(); }

void LoadStateView::applyColors()
{
    const ColorScheme scheme = appColorScheme();
    const AppColors colors = appColors();
    // The ring stands alone, with a transparent background and border, unlike the two icon badges.
    m_spinner->setLook({Qt::transparent, Qt::transparent, scheme.primary});
    m_errorIcon->setLook({scheme.errorContainer, scheme.error, scheme.error});
    m_emptyIcon->setLook({colors.infoBackground, colors.infoBorder, colors.infoColor});
    // Starts from the label's own palette so that only the text colour changes.
    QPalette palette = m_text->palette();
    palette.setColor(QPalette::WindowText, appPalette().textSecondaryColor());
    m_text->setPalette(palette);
}

} // namespace solvane::ui
