/*
 * Paints the button by hand, with a theme gradient behind either the label or a spinner.
 * setLoading only records the state and starts or stops the frame timer, and each timeout asks for
 * a repaint. paintEvent takes the spinner's angle from the monotonic clock, not from a frame
 * count, so late or skipped frames don't slow the turn.
 */
#include "account/login_submit_button.h"

#include "platform/clock.h"
#include "ui/app_theme.h"
#include "ui/theme_access.h"

#include <QLinearGradient>
#include <QPainter>

#include <chrono>

namespace solvane::account {
namespace {

constexpr std::chrono::milliseconds kSpinFrame{40};
constexpr qint64 kSpinTurnMs = 1000;
constexpr int kLoginSubmitButtonRadius = 12;
constexpr int kSpinnerSide = 20;

} // namespace

LoginSubmitButton::LoginSubmitButton(QWidget *parent)
    : QAbstractButton(parent)
    , m_spin(platform::Clock::instance().createTimer())
{
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(kHeight);
    connect(m_spin.get(), &platform::Timer::timeout, this, qOverload<>(&QWidget::update));
    ui::followTheme(this);
}

LoginSubmitButton::~LoginSubmitButton() = default;

void LoginSubmitButton::setLoading(bool loading)
{
    // A repeated call with the same value leaves the running timer alone.
    if (m_loading == loading)
        return;
    m_loading = loading;
    if (loading)
        m_spin->start(kSpinFrame, true);
    else
        m_spin->stop();
    update();
}

QSize LoginSubmitButton::sizeHint() const { return {240, kHeight}; }

void LoginSubmitButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto colors = ui::appColors().primaryGradient.colors;
    QLinearGradient face(rect().topLeft(), rect().bottomRight());
    // Stops are spread evenly: three colours land at 0, 0.5 and 1. A single colour goes to 0,
    // which avoids dividing by zero.
    for (qsizetype i = 0; i < colors.size(); ++i)
        face.setColorAt(colors.size() == 1 ? 0 : double(i) / double(colors.size() - 1), colors.at(i));
    painter.setPen(Qt::NoPen);
    painter.setBrush(face);
    // The opacity stays on the painter, so the label or spinner fades with the face.
    painter.setOpacity(isEnabled() ? 1.0 : 0.6);
    painter.drawRoundedRect(rect(), kLoginSubmitButtonRadius, kLoginSubmitButtonRadius);

    const QColor ink = ui::appColorScheme().onPrimary;
    if (m_loading) {
        const qint64 turnMs = platform::Clock::instance().monotonicMs() % kSpinTurnMs;
        const QRectF spinner(width() / 2.0 - kSpinnerSide / 2.0, height() / 2.0 - kSpinnerSide / 2.0, kSpinnerSide,
                             kSpinnerSide);
        painter.setPen(QPen(ink, 2.5, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, and negative ones run clockwise: 250 ms
        // into a turn gives -1440, a quarter turn. The 270-degree span leaves a gap that makes the
        // turning visible.
        painter.drawArc(spinner, int(-turnMs * 360 * 16 / kSpinTurnMs), 270 * 16);
        return;
    }
    painter.setPen(ink);
    painter.setFont(ui::appFont(16, 600));
    painter.drawText(rect(), Qt::AlignCenter, text() + QStringLiteral("  →"));
}

} // namespace solvane::account
