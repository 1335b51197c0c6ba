/*
 * Builds the invite page's widget tree from a state and a set of callbacks, and keeps nothing
 * itself. buildInviteContent() stacks three sections in a scrolling column: the statistics, the
 * code card and the instructions. User actions leave through InviteContentActions, and nothing
 * here updates a label afterwards, so new figures, another language or a change of the compact
 * layout need a new build.
 */
#include "store/invite_content.h"

#include "l10n/app_locale.h"
#include "store/invite_page.h"
#include "store/page_body.h"
#include "store/store_widgets.h"
#include "ui/app_theme.h"
#include "ui/glass_card.h"
#include "ui/gradient_button.h"
#include "ui/pressable_area.h"
#include "ui/qr_code_view.h"
#include "ui/theme_access.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>

namespace solvane::store {
namespace {

constexpr int kStatIconSide = 36;
constexpr int kStepIconSide = 32;
constexpr int kQrPreviewSide = 80;
constexpr int kCompactQrPreviewSide = 64;
constexpr int kQrPreviewBorder = 4;
// Stands in the code's place while the state has none, so the card keeps its large line of text.
const QString kNoCode = QStringLiteral("----");

struct Statistic {
    ui::AppIcon icon;
    QString label;
    QString value;
    QString caption; // "" = none
    QColor color;
};

// Lays the same icon and texts out in one of two ways: side by side for a card across the full
// width, or stacked for a narrow column. The texts layout is built first and then placed in
// whichever outer layout is chosen.
QWidget *statisticCard(const Statistic &stat, bool iconBeside)
{
    const auto &palette = ui::appPalette();
    auto *body = new QWidget;
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    QLabel *label = plainLabel(stat.label, 13);
    setLabelColor(label, palette.textSecondaryColor());
    QLabel *value = plainLabel(stat.value, 24, 700);
    setLabelColor(value, palette.textPrimaryColor());
    texts->addWidget(label);
    texts->addWidget(value);
    // An empty caption adds no label, so the card has no blank third line.
    if (!stat.caption.isEmpty()) {
        QLabel *caption = plainLabel(stat.caption, 12);
        setLabelColor(caption, stat.color);
        texts->addWidget(caption);
    }
    auto *icon = new IconTile(stat.icon, stat.color, kStatIconSide);
    if (iconBeside) {
        auto *row = new QHBoxLayout(body);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(14);
        row->addWidget(icon, 0, Qt::AlignTop);
        row->addLayout(texts, 1);
    } else {
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);
        column->addWidget(icon);
        column->addLayout(texts);
        // Cards in one grid row share a height, and one may lack its caption; the stretch keeps
        // the icon and texts at the top of the taller space.
        column->addStretch(1);
    }
    return paddedPanel(body, 16);
}

QWidget *statistics(const InvitePageNewState &state, bool compact)
{
    const auto &texts = l10n::appL10n();
    const ui::AppColors colors = ui::appColors();
    // A rate of zero or less gives an empty caption, which statisticCard() leaves out. A rate of
    // 12.4 ends in "12%", and 0.3 still shows, as "0%", because the test comes before the
    // rounding.
    const QString rate = state.conversionRate > 0 ? texts.conversionRate() + QLatin1Char(' ') +
                                                        QString::number(state.conversionRate, 'f', 0) + QLatin1Char('%')
                                                  : QString();
    // std::round rounds halves away from zero, as the earnings figure wants.
    const Statistic stats[] = {
        {ui::AppIcon::arrowUp, texts.inviteCount(), QString::number(state.inviteCount), rate,
         ui::appColorScheme().primary},
        {ui::AppIcon::star, texts.totalEarnings(), QStringLiteral("¥%1").arg(qint64(std::round(state.earnings))),
         texts.availableBalance(), colors.successColor},
        {ui::AppIcon::schedule, texts.pending(), QStringLiteral("¥0"), texts.nextSettlement(), colors.warningColor},
    };
    auto *box = new QWidget;
    auto *grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(12);
    // The compact grid has two columns: the first two cards share row 0 and the third spans both
    // columns of row 1, wide enough for its icon to stand beside the texts. Otherwise all three
    // stand in one row.
    if (compact) {
        grid->addWidget(statisticCard(stats[0], false), 0, 0);
        grid->addWidget(statisticCard(stats[1], false), 0, 1);
        grid->addWidget(statisticCard(stats[2], true), 1, 0, 1, 2);
    } else {
        for (int i = 0; i < 3; ++i)
            grid->addWidget(statisticCard(stats[i], false), 0, i);
    }
    return box;
}

// Makes any widget tappable. The label is what assistive tools can read, which matters because the
// children used here are an icon and a QR code without text.
QWidget *pressable(QWidget *child, const QString &label, std::function<void()> onTap)
{
    ui::PressableArea::Options options;
    options.onTap = std::move(onTap);
    options.semanticLabel = label;
    options.borderRadius = 8;
    return new ui::PressableArea(child, options);
}

// The card adapts to what the state holds: a code brings the copy button and a link brings the QR
// preview, each tested separately. With neither, the placeholder, the share button and the
// generate button remain.
QWidget *codeCard(const InvitePageNewState &state, const InviteContentActions &actions, bool compact)
{
    const auto &texts = l10n::appL10n();
    const auto &palette = ui::appPalette();
    auto *body = new QWidget;
    QVBoxLayout *column = bodyColumn(body, 12);

    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    auto *codeColumn = new QVBoxLayout;
    codeColumn->setSpacing(6);
    QLabel *caption = plainLabel(texts.exclusiveInviteCode(), 13);
    setLabelColor(caption, palette.textSecondaryColor());
    codeColumn->addWidget(caption);
    auto *codeRow = new QHBoxLayout;
    codeRow->setSpacing(8);
    QLabel *code = plainLabel(state.inviteCode.isEmpty() ? kNoCode : state.inviteCode, 28, 800);
    // The spacing is set on a copy of the label's own font, which keeps the size and weight from
    // plainLabel(). Absolute spacing of 3 adds three pixels after each letter, whatever the font
    // size.
    QFont spaced = code->font();
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    code->setFont(spaced);
    setLabelColor(code, ui::appColorScheme().primary);
    codeRow->addWidget(code);
    // The placeholder is not a code, so it gets no copy button.
    if (!state.inviteCode.isEmpty())
        codeRow->addWidget(pressable(new IconTile(ui::AppIcon::copy, palette.textSecondaryColor(), 32),
                                     QStringLiteral("Copy invite code"), actions.onCopyCode));
    // Takes the rest of the row, so the copy button stays next to the code instead of drifting to
    // the right edge.
    codeRow->addStretch(1);
    codeColumn->addLayout(codeRow);
    row->addLayout(codeColumn, 1);
    // The preview encodes the link, not the bare code, so it depends on inviteLink alone. Its side
    // is 64 pixels in a compact window and 80 otherwise.
    if (!state.inviteLink.isEmpty()) {
        auto *qr = new ui::QrCodeView(state.inviteLink, ui::QrCodeView::Level::low, kQrPreviewBorder);
        const int side = compact ? kCompactQrPreviewSide : kQrPreviewSide;
        qr->setFixedSize(side, side);
        row->addWidget(pressable(qr, QStringLiteral("Show QR code"), actions.onShowQr));
    }
    column->addLayout(row);

    auto *share = new ui::GradientButton(texts.shareInviteLinkLabel(), actions.onShareLink);
    share->setAccessibleName(QStringLiteral("Share invite link"));
    column->addWidget(share);
    // Added whatever the state holds, so a user without a code can still ask for one.
    auto *generate = new ui::GradientButton(texts.generateNewCode(), actions.onGenerate,
                                               ui::GradientButton::Options{false, false});
    generate->setAccessibleName(QStringLiteral("Generate new invite code"));
    column->addWidget(generate);

    return paddedPanel(body, 20);
}

// Needs no state: the three steps are fixed and shown in array order, with just their texts coming
// from the current language.
QWidget *instructions()
{
    const auto &texts = l10n::appL10n();
    const auto &palette = ui::appPalette();
    struct Step {
        ui::AppIcon icon;
        QString title;
        QString description;
    };
    const Step steps[] = {
        {ui::AppIcon::globe, texts.shareInviteLinkLabel(), texts.shareInviteLinkHint()},
        {ui::AppIcon::check, texts.friendRegisters(), texts.friendRegistersViaLink()},
        {ui::AppIcon::star, texts.getRewards(), texts.rewardOnFriendPurchase()},
    };
    auto *body = new QWidget;
    QVBoxLayout *column = bodyColumn(body, 14);
    for (const Step &step : steps) {
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        row->addWidget(new IconTile(step.icon, ui::appColorScheme().primary, kStepIconSide), 0, Qt::AlignTop);
        auto *textColumn = new QVBoxLayout;
        textColumn->setSpacing(2);
        QLabel *title = plainLabel(step.title, 15, 600);
        setLabelColor(title, palette.textPrimaryColor());
        QLabel *description = plainLabel(step.description, 13);
        // Wrapping lets a long translation grow downwards instead of forcing the column wider.
        description->setWordWrap(true);
        setLabelColor(description, palette.textSecondaryColor());
        textColumn->addWidget(title);
        textColumn->addWidget(description);
        row->addLayout(textColumn, 1);
        column->addLayout(row);
    }
    return paddedPanel(body, 20);
}

} // namespace

// The caller receives the scrolling widget and places it. The compact flag reaches the page
// column, the statistics grid and the QR size, so all three have to be built with the same value.
QWidget *buildInviteContent(const InvitePageNewState &state, const InviteContentActions &actions, bool compact)
{
    const auto &texts = l10n::appL10n();
    auto *column = new QWidget;
    QVBoxLayout *layout = pageColumn(column, compact);
    auto *top = new QHBoxLayout;
    top->addWidget(sectionHeading(texts.inviteStatistics()), 1);
    // The refresh button sits in the top row outside the sections, so it is there even when the
    // state is empty.
    top->addWidget(refreshButton(actions.onRefresh));
    layout->addLayout(top);
    layout->addWidget(statistics(state, compact));
    layout->addWidget(sectionHeading(texts.myInviteCode()));
    layout->addWidget(codeCard(state, actions, compact));
    layout->addWidget(sectionHeading(texts.inviteInstructions()));
    layout->addWidget(instructions());
    // Spare height in a tall window goes below the last section and doesn't spread the cards
    // apart.
    layout->addStretch(1);
    return scrollingColumn(column);
}

} // namespace solvane::store
