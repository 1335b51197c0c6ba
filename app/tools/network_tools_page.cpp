/*
 * Builds the scrolling column of tool cards and keeps it in step with NetworkToolsPageState, which
 * the page owns as a child object. Field edits, mode presses and run requests go into the state;
 * what is shown comes back through its changed() signal, on which refresh() copies results,
 * running flags and the chosen mode into the widgets. A language change builds the content anew
 * and replaces the widget pointers held in the members, so applyTheme() has to follow to colour
 * the new widgets.
 */
#include "tools/network_tools_page.h"

#include "l10n/app_locale.h"
#include "tools/speed_test.h"
#include "tools/tool_card.h"
#include "ui/app_colors.h"
#include "ui/app_theme.h"
#include "ui/pressable_area.h"
#include "ui/theme_access.h"
#include "ui/toast.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>

namespace solvane::tools {
namespace {

constexpr int kPageMargin = 24;
constexpr int kSectionSpacing = 16;
constexpr int kNetworkToolsPageTitlePixelSize = 24;
constexpr int kSubtitlePixelSize = 13;
constexpr int kModePixelSize = 13;
constexpr int kInputPixelSize = 14;
// Stretch factors of the TCPing row: the host field gets about three quarters of the width, the
// port field one quarter.
constexpr int kHostShare = 3;
constexpr int kPortShare = 1;
// The buttons appear in this order. Each mode's value is also its index into the three-element
// m_modeLabels and m_modeButtons, so a value above 2 would make at() throw.
constexpr std::array<SpeedTestMode, 3> kModes{SpeedTestMode::quick, SpeedTestMode::standard,
                                              SpeedTestMode::accurate};

// Writes a colour for a style sheet with alpha as 0 to 255, not as a fraction: opaque black gives
// "rgba(0,0,0,255)".
QString rgba(const QColor &color)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alpha());
}

} // namespace

NetworkToolsPage::NetworkToolsPage(QWidget *parent)
    : NetworkToolsPage(ToolDependencies{}, parent)
{
}

// The order matters: the state comes first because the fields are filled from it, then the
// content, because refresh() dereferences the cards and mode labels without a null check. Only
// then is changed() connected and the placeholders set.
NetworkToolsPage::NetworkToolsPage(ToolDependencies dependencies, QWidget *parent)
    : QWidget(parent)
    , m_state(new NetworkToolsPageState(std::move(dependencies), this))
{
    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_scroll->viewport()->setAutoFillBackground(false);
    showContent();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);

    connect(m_state, &NetworkToolsPageState::changed, this, &NetworkToolsPage::refresh);
    // Emits changed(), so the connection above already brings the placeholders into the cards.
    m_state->initToolPlaceholders();
    ui::followTheme(this, [this] { applyTheme(); });
    // The cards, captions and hints are built from translated texts; the
    // state (inputs, results, the chosen mode) stays.
    ui::followLocale(this, [this] {
        // The new widgets must exist before applyTheme() styles them. Retranslating comes last,
        // and its changed() replaces the old-language placeholders that applyTheme() has just
        // shown again through refresh().
        showContent();
        applyTheme();
        m_state->retranslatePlaceholders();
    });
    applyTheme();
    refresh();
}

void NetworkToolsPage::showContent()
{
    // The scroll area deletes the content it held.
    m_scroll->setWidget(buildContent());
    // Has to come after setWidget(), which turns the content's background filling on.
    m_scroll->widget()->setAutoFillBackground(false);
}

// Creates a fresh widget tree and stores the parts that are updated later in members. Inputs
// survive a rebuild because the fields are filled from the state, while results return with the
// next refresh().
QWidget *NetworkToolsPage::buildContent()
{
    const auto &texts = l10n::appL10n();
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(kPageMargin, kPageMargin, kPageMargin, kPageMargin);
    column->setSpacing(kSectionSpacing);

    m_title = new QLabel(texts.toolbox());
    m_title->setFont(ui::appFont(kNetworkToolsPageTitlePixelSize, QFont::Bold));
    column->addWidget(m_title);
    m_subtitle = new QLabel(texts.toolsSubtitle());
    m_subtitle->setFont(ui::appFont(kSubtitlePixelSize));
    m_subtitle->setWordWrap(true);
    column->addWidget(m_subtitle);

    for (const Tool tool : kAllTools) {
        auto *card = new ToolCard(toolTitle(tool), toolRunLabel(tool), contentOf(tool));
        // The returned task is dropped and the run goes on by itself; its outcome arrives through
        // changed(). A press during a run does nothing, as the state checks its running flag.
        connect(card, &ToolCard::runRequested, this, [this, tool] { m_state->run(tool); });
        connect(card, &ToolCard::copyRequested, this, &NetworkToolsPage::copyToolResult);
        m_cards.at(std::size_t(tool)) = card;
        column->addWidget(card);
    }
    column->addStretch(1);
    return content;
}

// Gives the input part of a tool's card, or null for a tool without one, and records the fields in
// members for applyTheme().
QWidget *NetworkToolsPage::contentOf(Tool tool)
{
    const auto &texts = l10n::appL10n();
    switch (tool) {
    case Tool::speedTest:
        return speedModeRow();
    case Tool::dnsLookup:
        m_domainField = inputField(m_state->domainInput(), texts.enterDomainHint(), &NetworkToolsPageState::setDomainInput);
        return m_domainField;
    case Tool::ping:
        m_pingHostField =
            inputField(m_state->pingHostInput(), texts.enterHostHint(), &NetworkToolsPageState::setPingHostInput);
        return m_pingHostField;
    case Tool::tcping: {
        m_tcpingHostField =
            inputField(m_state->tcpingHostInput(), texts.host(), &NetworkToolsPageState::setTcpingHostInput);
        m_tcpingPortField =
            inputField(m_state->tcpingPortInput(), texts.port(), &NetworkToolsPageState::setTcpingPortInput);
        // Only a hint to on-screen keyboards; other text can still be typed, and tcpingPort()
        // decides when the run starts.
        m_tcpingPortField->setInputMethodHints(Qt::ImhDigitsOnly);
        auto *row = new QWidget;
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_tcpingHostField, kHostShare);
        layout->addWidget(m_tcpingPortField, kPortShare);
        return row;
    }
    // No input of their own. The DNS flush takes its domain from the field on the DNS lookup card.
    case Tool::diagnosis:
    case Tool::wifiCheck:
    case Tool::dnsFlush:
        break;
    }
    return nullptr;
}

QWidget *NetworkToolsPage::speedModeRow()
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    m_speedModeCaption = new QLabel(l10n::appL10n().speedMode());
    m_speedModeCaption->setFont(ui::appFont(kModePixelSize));
    column->addWidget(m_speedModeCaption);
    auto *row = new QHBoxLayout;
    for (const SpeedTestMode mode : kModes) {
        auto *label = new QLabel(speedModeLabel(mode));
        label->setAlignment(Qt::AlignCenter);
        label->setMargin(8);
        // A press only tells the state. The highlight moves when changed() leads to refresh(), so
        // it stays put if the state refuses the mode during a speed test.
        auto *button = new ui::PressableArea(
            label, ui::PressableArea::Options{[this, mode] { m_state->selectSpeedMode(mode); }, {}, 10, 0, true});
        m_modeLabels.at(std::size_t(mode)) = label;
        m_modeButtons.at(std::size_t(mode)) = button;
        row->addWidget(button, 1);
    }
    column->addLayout(row);
    return box;
}

QLineEdit *NetworkToolsPage::inputField(const QString &text, const QString &hint,
                                        void (NetworkToolsPageState::*store)(const QString &))
{
    // The text is set before the signal is connected, so building a field doesn't write back to
    // the state. The setters emit no changed(), so typing causes no refresh.
    auto *field = new QLineEdit(text);
    field->setPlaceholderText(hint);
    field->setFont(ui::appFont(kInputPixelSize));
    connect(field, &QLineEdit::textChanged, m_state, store);
    return field;
}

void NetworkToolsPage::copyToolResult(const QString &result)
{
    const QString text = result.trimmed();
    if (text.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(text);
    // The clipboard is set either way; the toast is skipped while the page is hidden.
    if (isVisible())
        ui::showSuccessToast(this, l10n::appL10n().copiedToClipboard());
}

// Redraws everything that depends on the state and may run at any time once the content exists. It
// leaves the input fields alone, so a run's progress doesn't disturb typing.
void NetworkToolsPage::refresh()
{
    for (const Tool tool : kAllTools)
        card(tool)->showState(m_state->result(tool), m_state->isRunning(tool));
    const ui::AppColors colors = ui::appColors();
    const ui::AppPalette &palette = ui::appPalette();
    for (const SpeedTestMode mode : kModes) {
        const bool selected = mode == m_state->speedMode();
        QLabel *label = m_modeLabels.at(std::size_t(mode));
        label->setFont(ui::appFont(kModePixelSize, selected ? QFont::Bold : QFont::Normal));
        label->setStyleSheet(QStringLiteral("QLabel { border-radius: 10px; border: 1px solid %1; background: %2; color: %3; }")
                                 .arg(rgba(selected ? colors.brandBorder : palette.paletteBorderColor()),
                                      rgba(selected ? colors.brandBackground : QColor(Qt::transparent)),
                                      rgba(selected ? colors.brandStrong : palette.textPrimaryColor())));
    }
}

void NetworkToolsPage::applyTheme()
{
    const ui::AppPalette &palette = ui::appPalette();
    setLabelTextColor(m_title, palette.textPrimaryColor());
    setLabelTextColor(m_subtitle, palette.textSecondaryColor());
    setLabelTextColor(m_speedModeCaption, palette.textSecondaryColor());
    const QString fieldStyle =
        QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; border-radius: 8px; padding: 6px 10px; color: %3; }")
            .arg(rgba(palette.subtleFillColor()), rgba(palette.paletteBorderColor()), rgba(palette.textPrimaryColor()));
    // The four fields are dereferenced unchecked, so contentOf() must have created each of them.
    for (QLineEdit *field : {m_domainField, m_pingHostField, m_tcpingHostField, m_tcpingPortField})
        field->setStyleSheet(fieldStyle);
    for (const Tool tool : kAllTools)
        card(tool)->applyTheme();
    // The mode labels take their colours from the palette in refresh(), so a theme change has to
    // go through it too.
    refresh();
}

} // namespace solvane::tools
