/*
 * Builds the detail sheet of one session: a header with a copy button, a grid of figures, the
 * session log box and, when there is text for it, the accessed domains. The constructor formats
 * the record into strings once, and the buttons and boxes keep their own copies of them. Widgets
 * are also collected in lists as they are made, and applyColors() walks those lists on every theme
 * change. All copy actions meet in copyAndClose().
 */
#include "connection/session_log_sheet.h"

#include "connection/session_formatting.h"
#include "l10n/app_locale.h"
#include "ui/app_theme.h"
#include "ui/bottom_sheet.h"
#include "ui/decorated_box.h"
#include "ui/glyph_view.h"
#include "ui/monospace_font.h"
#include "ui/pressable_area.h"
#include "ui/theme_access.h"
#include "ui/toast.h"

#include <QClipboard>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace solvane::connection {
namespace {

constexpr int kSessionLogSheetTitleSize = 18;
constexpr int kRowTextSize = 14;
constexpr int kLogTextSize = 12;
constexpr int kCopyGlyph = 18;
constexpr int kBoxPadding = 12;
constexpr qreal kBoxRadius = 10;

// A framed box around a small monospace text; taps go to the area around it.
ui::DecoratedBox *logBox(QLabel *text)
{
    text->setFont(ui::monospaceFont(kLogTextSize));
    text->setWordWrap(true);
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *box = new ui::DecoratedBox(text, QMargins(kBoxPadding, kBoxPadding, kBoxPadding, kBoxPadding),
                                        ui::DecoratedBox::subtle(kBoxRadius));
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    return box;
}

} // namespace

SessionLogSheet::SessionLogSheet(const settings::SessionRecord &record, QWidget *parent)
    : QWidget(parent)
{
    const l10n::AppLocalizations &texts = l10n::appL10n();
    // These texts are captured by value in the tap handlers, which run long after the constructor;
    // the record itself is not kept, so the caller's reference may end with the call.
    const QString fullText = sessionFullText(record);
    const QString sessionLog = buildSessionLog(record);
    const QString accessLog = record.accessLog() ? formatAccessLog(*record.accessLog()) : QString();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto *header = new QHBoxLayout;
    m_title = ui::makePlainLabel(texts.node(), kSessionLogSheetTitleSize, 700);
    header->addWidget(m_title, 1);
    m_copyAll = ui::makeGlyphButton(ui::AppIcon::copy, kCopyGlyph, texts.copiedToClipboard(),
                                       [this, fullText] { copyAndClose(fullText); });
    header->addWidget(m_copyAll);
    column->addLayout(header);

    auto *grid = new QGridLayout;
    grid->setColumnMinimumWidth(0, kLabelWidth);
    grid->setColumnStretch(1, 1);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    addRow(grid, texts.node(), record.node);
    addRow(grid, texts.date(), formatSessionDate(record.date));
    // Rows without a value are left out altogether, so rowValue() returns null for their labels.
    if (record.server)
        addRow(grid, texts.server(), *record.server + QLatin1Char(':') + QString::number(record.port.value_or(0)), true);
    if (record.protocol)
        addRow(grid, texts.protocol(), *record.protocol);
    if (record.network)
        addRow(grid, texts.transport(), *record.network);
    if (record.durationSeconds > 0)
        addRow(grid, texts.duration(), formatSessionDuration(record.durationSeconds));
    addRow(grid, texts.upload(), formatMegabytes(record.uploadMb));
    addRow(grid, texts.download(), formatMegabytes(record.downloadMb));
    // The sum is formatted from the unrounded figures and can differ from the rounded rows above:
    // 1.004 and 1.004 show as "1.00 MB" each, their total as "2.01 MB".
    addRow(grid, texts.total(), formatMegabytes(record.uploadMb + record.downloadMb));
    column->addLayout(grid);

    // Adds a tappable box at the current end of the column, so the order of calls is the order on
    // screen. The reference captures hold because the helper is used within this constructor
    // alone; the tap handler gets its own copy of the text.
    auto addBox = [&](const QString &text, const QString &label) {
        QLabel *shown = ui::makePlainLabel(text, kLogTextSize);
        m_boxTexts << shown;
        ui::DecoratedBox *box = logBox(shown);
        ui::PressableArea::Options options;
        options.onTap = [this, text] { copyAndClose(text); };
        options.semanticLabel = label;
        options.borderRadius = kBoxRadius;
        auto *area = new ui::PressableArea(box, options);
        column->addWidget(area);
        return area;
    };

    QLabel *logLabel = ui::makePlainLabel(texts.connectionLog(), kRowTextSize, 600);
    m_sectionLabels << logLabel;
    column->addWidget(logLabel);
    m_logBox = addBox(sessionLog, texts.connectionLog());

    // Without access text the whole section is skipped, and m_accessCopy and m_accessBox stay null
    // for callers of their accessors.
    if (!accessLog.isEmpty()) {
        auto *accessHeader = new QHBoxLayout;
        QLabel *accessLabel = ui::makePlainLabel(texts.accessedDomains(), kRowTextSize, 600);
        m_sectionLabels << accessLabel;
        accessHeader->addWidget(accessLabel, 1);
        m_accessCopy = ui::makeGlyphButton(ui::AppIcon::copy, kCopyGlyph, texts.copiedToClipboard(),
                                              [this, accessLog] { copyAndClose(accessLog); });
        accessHeader->addWidget(m_accessCopy);
        column->addLayout(accessHeader);
        m_accessBox = addBox(accessLog, texts.accessedDomains());
    }
    column->addStretch(1);

    // Has to come after the last widget is made, since it colors what the lists hold by then. A
    // label left out of them would not follow the theme.
    applyColors();
    ui::followTheme(this, [this] { applyColors(); });
}

void SessionLogSheet::addRow(QGridLayout *grid, const QString &label, const QString &value, bool monospace)
{
    QLabel *name = ui::makePlainLabel(label, kRowTextSize);
    QLabel *shown = ui::makePlainLabel(value, kRowTextSize, 500);
    if (monospace)
        shown->setFont(ui::monospaceFont(kRowTextSize));
    shown->setWordWrap(true);
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Appending at the current row count lets optional rows be skipped without tracking a row
    // number.
    const int row = grid->rowCount();
    grid->addWidget(name, row, 0, Qt::AlignTop);
    grid->addWidget(shown, row, 1);
    // The pair serves both applyColors(), which gives label and value different colors, and
    // rowValue(), which searches by label.
    m_rows.append(qMakePair(name, shown));
}

// Compares the displayed text, so the label must be in the language the sheet was built with. The
// first match wins.
QLabel *SessionLogSheet::rowValue(const QString &label) const
{
    for (const auto &[name, value] : m_rows) {
        if (name->text() == label)
            return value;
    }
    return nullptr;
}

void SessionLogSheet::copyAndClose(const QString &text)
{
    // The clipboard is filled before closing because text may refer to a string held by the tapped
    // button's handler, which can go away with the sheet.
    QGuiApplication::clipboard()->setText(text);
    // The toast belongs to the window: the sheet is gone by the time it shows.
    QPointer<QWidget> window = this->window();
    ui::BottomSheet::closeEnclosing(this);
    if (window)
        ui::showSuccessToast(window, l10n::appL10n().copiedToClipboard());
}

void SessionLogSheet::applyColors()
{
    const ui::AppPalette &palette = ui::appPalette();
    ui::setLabelColor(m_title, palette.textPrimaryColor());
    for (const auto &[name, value] : m_rows) {
        ui::setLabelColor(name, palette.textSecondaryColor());
        ui::setLabelColor(value, palette.textPrimaryColor());
    }
    for (QLabel *label : m_sectionLabels)
        ui::setLabelColor(label, palette.textPrimaryColor());
    for (QLabel *label : m_boxTexts)
        ui::setLabelColor(label, palette.textPrimaryColor());
    // m_accessCopy is null for a session without accessed domains, hence the check.
    for (ui::PressableArea *button : {m_copyAll, m_accessCopy}) {
        if (button)
            ui::glyphOf(button)->setColor(ui::appColorScheme().primary);
    }
}

// The record is needed just for the duration of this call. The returned route is the one the sheet
// was opened on.
ui::DialogRoute *showSessionLog(QWidget *context, const settings::SessionRecord &record)
{
    return ui::BottomSheet::show(context, new SessionLogSheet(record));
}

} // namespace solvane::connection
