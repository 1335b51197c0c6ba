/*
 * Shows a connection's state as a badge, two lines of text and a button, all derived from one
 * State value. setState() stores it and updates texts, visibility and the button, then
 * applyColors() does the colours; a theme change runs that last step alone. A click goes straight
 * to the callback and alters nothing here, so the card changes when the next setState() arrives.
 */
#include "connection/free_status_card.h"

#include "connection/free_mode_glyphs.h"
#include "connection/free_mode_widgets.h"
#include "l10n/app_locale.h"
#include "ui/app_colors.h"
#include "ui/hover_card.h"
#include "ui/theme_access.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace solvane::connection {
namespace {

const QColor kBusyOrange(0xFF, 0x98, 0x00);
const QColor kConnectedGreen(0x4C, 0xAF, 0x50);
const QColor kDisconnectRed(0xF4, 0x43, 0x36);
constexpr int kBadgeSide = 48;
constexpr int kBadgeGlyph = 24;
constexpr int kBadgeSpinner = 22;
constexpr int kFreeStatusCardCardPadding = 16;

// Busy outranks connected, as it does in statusText(), so colour and wording agree.
QColor statusColor(const FreeStatusCard::State &state)
{
    if (state.busy)
        return kBusyOrange;
    return state.connected ? kConnectedGreen : ui::appPalette().textSecondaryColor();
}

} // namespace

// A tinted disc with either the spinner or a glyph in the middle; the spinner is a child widget,
// the glyph is painted.
class FreeStatusCard::Badge : public QWidget {
public:
    explicit Badge(QWidget *parent)
        : QWidget(parent)
        , m_spinner(new Spinner(kBadgeSpinner, this))
    {
        setFixedSize(kBadgeSide, kBadgeSide);
        m_spinner->move((kBadgeSide - kBadgeSpinner) / 2, (kBadgeSide - kBadgeSpinner) / 2);
        // An explicit hide keeps Qt from showing the spinner along with its parent; setLook()
        // decides from then on.
        m_spinner->hide();
    }

    void setLook(const QColor &color, bool busy, bool connected)
    {
        m_color = color;
        m_connected = connected;
        m_spinner->setColor(color);
        // Showing and hiding also starts and stops the turning, through Spinner's show and hide
        // events.
        m_spinner->setVisible(busy);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(ui::withAlpha(m_color, 0.3), 2));
        painter.setBrush(ui::withAlpha(m_color, 0.1));
        painter.drawEllipse(QRectF(1, 1, kBadgeSide - 2, kBadgeSide - 2));
        // The spinner occupies the centre, so no glyph is drawn beneath it.
        if (m_spinner->isVisible())
            return;
        const qreal offset = (kBadgeSide - kBadgeGlyph) / 2.0;
        paintFreeGlyph(painter, QRectF(offset, offset, kBadgeGlyph, kBadgeGlyph),
                       m_connected ? FreeGlyph::checkCircle : FreeGlyph::power, m_color);
    }

private:
    Spinner *m_spinner;
    QColor m_color;
    bool m_connected = false;
};

// The labels and the button are created without a parent; the layouts hand them to content, which
// then owns them. The badge needs content as its parent, so it stays null until that exists.
FreeStatusCard::FreeStatusCard(std::function<void()> onToggle, QWidget *parent)
    : QWidget(parent)
    , m_badge(nullptr)
    , m_status(makeFreeLabel(QString(), 16, 600))
    , m_node(new ElidedLabel(12, 400))
    , m_button(new PillButton)
{
    auto *content = new QWidget;
    m_badge = new Badge(content);
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    row->addWidget(m_badge);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    // The stretches above and below keep the text centred vertically, also when the node line is
    // hidden.
    texts->addStretch();
    texts->addWidget(m_status);
    texts->addWidget(m_node);
    texts->addStretch();
    // The text column takes the spare width, which the node label needs because it ignores its own
    // width hint.
    row->addLayout(texts, 1);
    row->addWidget(m_button);
    // Called without a test for empty, so the caller must pass a real function.
    connect(m_button, &QAbstractButton::clicked, this, [onToggle = std::move(onToggle)] { onToggle(); });

    ui::HoverCard::Options options;
    options.padding = QMargins(kFreeStatusCardCardPadding, kFreeStatusCardCardPadding, kFreeStatusCardCardPadding, kFreeStatusCardCardPadding);
    auto *card = new ui::HoverCard(content, options);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card);
    // Runs the normal update path once, so texts, button and colours are set before the first
    // update from outside.
    setState(State{});
    ui::followTheme(this, [this] { applyColors(); });
}

QString FreeStatusCard::statusText() const
{
    const auto &texts = l10n::appL10n();
    if (m_state.busy)
        return texts.connecting();
    return m_state.connected ? texts.connected() : texts.disconnected();
}

void FreeStatusCard::setState(const State &state)
{
    // Stored first, because statusText() and applyColors() read m_state and not the argument.
    m_state = state;
    const auto &texts = l10n::appL10n();
    m_status->setText(statusText());
    m_node->setVisible(!state.nodeName.isEmpty());
    m_node->setText(state.nodeName);
    // Caption and fill follow connected alone. While busy and not yet connected, the button still
    // offers to connect, but is disabled and drawn with its green at half opacity.
    m_button->setText(state.connected ? texts.disconnect() : texts.connect());
    m_button->setFill(state.connected ? kDisconnectRed : kConnectedGreen);
    m_button->setEnabled(!state.busy);
    m_button->updateGeometry();
    applyColors();
}

// Reads the stored state, so a theme change can call it without a new State.
void FreeStatusCard::applyColors()
{
    m_badge->setLook(statusColor(m_state), m_state.busy, m_state.connected);
    setLabelColor(m_status, ui::appPalette().textPrimaryColor());
    m_node->setColor(ui::appPalette().textSecondaryColor());
}

} // namespace solvane::connection
