/*
 * Builds the card widget that the tools share, along with its two small painted widgets. State
 * goes in through showState(), which updates the result text, the run slot and the copy button
 * together; presses come out as the runRequested and copyRequested signals, so the card starts no
 * tool itself. Swapping the page of the run slot shows or hides the spinner, and that in turn
 * starts or stops its animation.
 */
#include "tools/tool_card.h"

#include "ui/app_theme.h"
#include "ui/glass_card.h"
#include "ui/gradient_button.h"
#include "ui/pressable_area.h"
#include "ui/theme_access.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedLayout>

namespace solvane::tools {
namespace {

constexpr int kSpinnerSize = 22;
constexpr int kSpinnerTurnMs = 900;
constexpr int kSpinnerArcDegrees = 270;
constexpr qreal kSpinnerStroke = 2.5;
constexpr int kCopyGlyphSize = 18;
constexpr int kCopyButtonSize = 32;
constexpr int kToolCardTitlePixelSize = 16;
constexpr int kResultPixelSize = 13;
constexpr int kCardSpacing = 12;
constexpr int kCardPadding = 18;
constexpr int kResultLineHeightPercent = 150;
constexpr qreal kDisabledOpacity = 0.35;

// Plain text as it stands, line breaks kept, one and a half lines high.
QString resultMarkup(const QString &text)
{
    // Escaping comes before the line breaks are inserted, or the tags would be escaped too: "a<b",
    // a line break and "c" become "a&lt;b<br>c".
    QString escaped = text.toHtmlEscaped();
    escaped.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    // The result text is filled in last, so a percent sequence inside it, such as "%1", is not
    // taken for a placeholder.
    return QStringLiteral("<div style=\"line-height:%1%\">%2</div>").arg(kResultLineHeightPercent).arg(escaped);
}

} // namespace

void setLabelTextColor(QLabel *label, const QColor &color)
{
    // Works on a copy of the label's palette, so the other colour roles stay as they are.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    label->setPalette(palette);
}

BusySpinner::BusySpinner(QWidget *parent)
    : QWidget(parent)
{
    m_turn.setStartValue(0.0);
    m_turn.setEndValue(360.0);
    m_turn.setDuration(kSpinnerTurnMs);
    // Minus one repeats the turn until stop() is called.
    m_turn.setLoopCount(-1);
    connect(&m_turn, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    setFixedSize(kSpinnerSize, kSpinnerSize);
}

QSize BusySpinner::sizeHint() const { return {kSpinnerSize, kSpinnerSize}; }

void BusySpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Falls back to the primary text colour when the gradient has no colours.
    QColor color = ui::appColors().primaryGradient.colors.value(0, ui::appPalette().textPrimaryColor());
    painter.setPen(QPen(color, kSpinnerStroke, Qt::SolidLine, Qt::RoundCap));
    // The inset keeps the stroke, which reaches half its width beyond the arc's line, inside the
    // widget: 22 pixels leave a box of 17.
    const QRectF box = QRectF(rect()).adjusted(kSpinnerStroke, kSpinnerStroke, -kSpinnerStroke, -kSpinnerStroke);
    constexpr int kSixteenths = 16;
    // drawArc() counts in sixteenths of a degree and counterclockwise, so the negated angle turns
    // the arc clockwise; at 90 degrees the start is -1440.
    const int start = -int(m_turn.currentValue().toReal() * kSixteenths);
    painter.drawArc(box, start, kSpinnerArcDegrees * kSixteenths);
}

void BusySpinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The animation runs only between show and hide, so a spinner behind the run button causes no
    // repaints.
    m_turn.start();
}

void BusySpinner::hideEvent(QHideEvent *event)
{
    m_turn.stop();
    QWidget::hideEvent(event);
}

CopyGlyph::CopyGlyph(QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(kCopyGlyphSize, kCopyGlyphSize);
    // Lets presses through to the pressable area that holds the glyph.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize CopyGlyph::sizeHint() const { return {kCopyGlyphSize, kCopyGlyphSize}; }

void CopyGlyph::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor color = ui::appPalette().textSecondaryColor();
    if (!isEnabled())
        color.setAlphaF(kDisabledOpacity);
    painter.setPen(QPen(color, 1.6));
    // At 18 pixels a sheet is 11.16 wide; the back one starts at x 5.84, y 1 and the front one at
    // x 1, y 5.84.
    const qreal side = width() * 0.62;
    const qreal radius = 2.5;
    painter.drawRoundedRect(QRectF(width() - side - 1, 1, side, side), radius, radius);
    // Set only now, so the back sheet is a bare outline and the front one's nearly opaque fill
    // dims the lines it covers.
    painter.setBrush(ui::isLightTheme() ? QColor(255, 255, 255, 200) : QColor(20, 24, 40, 200));
    painter.drawRoundedRect(QRectF(1, height() - side - 1, side, side), radius, radius);
}

ToolCard::ToolCard(const QString &title, const QString &runLabel, QWidget *content, QWidget *parent)
    : QWidget(parent)
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kCardSpacing);

    auto *header = new QHBoxLayout;
    m_title = new QLabel(title);
    m_title->setFont(ui::appFont(kToolCardTitlePixelSize, QFont::DemiBold));
    header->addWidget(m_title, 1);

    m_copyButton = new ui::PressableArea(
        new CopyGlyph, ui::PressableArea::Options{{}, QStringLiteral("Copy result"), 8, kCopyButtonSize, true});
    header->addWidget(m_copyButton);

    m_runButton = new ui::GradientButton(runLabel, [this] { Q_EMIT runRequested(); });
    auto *spinnerBox = new QWidget;
    auto *spinnerRow = new QHBoxLayout(spinnerBox);
    spinnerRow->setContentsMargins(0, 0, 0, 0);
    spinnerRow->addWidget(new BusySpinner, 0, Qt::AlignCenter);
    auto *runBox = new QWidget;
    // Page 0 is the run button and page 1 the spinner; showState() and showsSpinner() depend on
    // this order. The stack takes the size of its larger page, so the header does not shift when
    // they swap.
    m_runSlot = new QStackedLayout(runBox);
    m_runSlot->addWidget(m_runButton);
    m_runSlot->addWidget(spinnerBox);
    header->addWidget(runBox);
    column->addLayout(header);

    if (content)
        column->addWidget(content);

    m_resultLabel = new QLabel;
    m_resultLabel->setTextFormat(Qt::RichText);
    m_resultLabel->setWordWrap(true);
    m_resultLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_resultLabel->setFont(ui::appFont(kResultPixelSize));
    column->addWidget(m_resultLabel);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    ui::GlassPanel::Options panel;
    panel.padding = QMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
    outer->addWidget(new ui::GlassPanel(body, panel));
    // These two calls come last because they use the labels, buttons and run slot created above.
    applyTheme();
    showState({}, false);
}

void ToolCard::showState(const QString &result, bool running)
{
    m_result = result;
    m_resultLabel->setText(resultMarkup(result));
    // An empty result takes up no room. One of blanks alone is still shown but cannot be copied.
    m_resultLabel->setVisible(!result.isEmpty());
    m_runButton->setEnabled(!running);
    m_runSlot->setCurrentIndex(running ? 1 : 0);
    const bool copyable = !result.trimmed().isEmpty();
    // The tap handler is replaced only when copying becomes possible or stops being so. It reads
    // m_result at the moment of the tap, so newer text needs no new handler.
    if (copyable != m_copyButton->isInteractive()) {
        m_copyButton->setOnTap(copyable ? std::function<void()>([this] { Q_EMIT copyRequested(m_result); })
                                        : std::function<void()>());
    }
    m_copyButton->child()->setEnabled(copyable);
}

bool ToolCard::showsSpinner() const { return m_runSlot->currentIndex() == 1; }

// The labels hold their colours in their palettes, so this must run again after a theme change;
// the spinner and the glyph look theirs up at each paint.
void ToolCard::applyTheme()
{
    setLabelTextColor(m_title, ui::appPalette().textPrimaryColor());
    setLabelTextColor(m_resultLabel, ui::appPalette().textSecondaryColor());
    update();
}

} // namespace solvane::tools
