#include "connection/session_log_sheet.h"

#include "connection/session_formatting.h"
#include "l10n/app_locale.h"
#include "shell/ui/app_theme.h"
#include "shell/ui/bottom_sheet.h"
#include "shell/ui/decorated_box.h"
#include "shell/ui/glyph_view.h"
#include "shell/ui/monospace_font.h"
#include "shell/ui/pressable_area.h"
#include "shell/ui/theme_access.h"
#include "shell/ui/toast.h"

#include <QClipboard>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace solvane::connection {
namespace {

constexpr int kTitleSize = 18;
constexpr int kRowTextSize = 14;
constexpr int kLogTextSize = 12;
constexpr int kCopyGlyph = 18;
constexpr int kBoxPadding = 12;
constexpr qreal kBoxRadius = 10;

// A framed box around a small monospace text; taps go to the area around it.
shell::DecoratedBox *logBox(QLabel *text)
{
    text->setFont(shell::monospaceFont(kLogTextSize));
    text->setWordWrap(true);
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *box = new shell::DecoratedBox(text, QMargins(kBoxPadding, kBoxPadding, kBoxPadding, kBoxPadding),
                                        shell::DecoratedBox::subtle(kBoxRadius));
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    return box;
}

} // namespace

SessionLogSheet::SessionLogSheet(const SessionRecord &record, QWidget *parent)
    : QWidget(parent)
{
    const l10n::AppLocalizations &texts = l10n::appL10n();
    const QString fullText = sessionFullText(record);
    const QString sessionLog = buildSessionLog(record);
    const QString accessLog = record.accessLog() ? formatAccessLog(*record.accessLog()) : QString();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto *header = new QHBoxLayout;
    m_title = shell::makePlainLabel(texts.node(), kTitleSize, 700);
    header->addWidget(m_title, 1);
    m_copyAll = shell::makeGlyphButton(shell::AppIcon::copy, kCopyGlyph, texts.copiedToClipboard(),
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
    addRow(grid, texts.total(), formatMegabytes(record.uploadMb + record.downloadMb));
    column->addLayout(grid);

    auto addBox = [&](const QString &text, const QString &label) {
        QLabel *shown = shell::makePlainLabel(text, kLogTextSize);
        m_boxTexts << shown;
        shell::DecoratedBox *box = logBox(shown);
        shell::PressableArea::Options options;
        options.onTap = [this, text] { copyAndClose(text); };
        options.semanticLabel = label;
        options.borderRadius = kBoxRadius;
        auto *area = new shell::PressableArea(box, options);
        column->addWidget(area);
        return area;
    };

    QLabel *logLabel = shell::makePlainLabel(texts.connectionLog(), kRowTextSize, 600);
    m_sectionLabels << logLabel;
    column->addWidget(logLabel);
    m_logBox = addBox(sessionLog, texts.connectionLog());

    if (!accessLog.isEmpty()) {
        auto *accessHeader = new QHBoxLayout;
        QLabel *accessLabel = shell::makePlainLabel(texts.accessedDomains(), kRowTextSize, 600);
        m_sectionLabels << accessLabel;
        accessHeader->addWidget(accessLabel, 1);
        m_accessCopy = shell::makeGlyphButton(shell::AppIcon::copy, kCopyGlyph, texts.copiedToClipboard(),
                                              [this, accessLog] { copyAndClose(accessLog); });
        accessHeader->addWidget(m_accessCopy);
        column->addLayout(accessHeader);
        m_accessBox = addBox(accessLog, texts.accessedDomains());
    }
    column->addStretch(1);

    applyColors();
    shell::followTheme(this, [this] { applyColors(); });
}

void SessionLogSheet::addRow(QGridLayout *grid, const QString &label, const QString &value, bool monospace)
{
    QLabel *name = shell::makePlainLabel(label, kRowTextSize);
    QLabel *shown = shell::makePlainLabel(value, kRowTextSize, 500);
    if (monospace)
        shown->setFont(shell::monospaceFont(kRowTextSize));
    shown->setWordWrap(true);
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
    const int row = grid->rowCount();
    grid->addWidget(name, row, 0, Qt::AlignTop);
    grid->addWidget(shown, row, 1);
    m_rows.append(qMakePair(name, shown));
}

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
    QGuiApplication::clipboard()->setText(text);
    // The toast belongs to the window: the sheet is gone by the time it shows.
    QPointer<QWidget> window = this->window();
    shell::BottomSheet::closeEnclosing(this);
    if (window)
        shell::showSuccessToast(window, l10n::appL10n().copiedToClipboard());
}

void SessionLogSheet::applyColors()
{
    const shell::AppPalette &palette = shell::appPalette();
    shell::setLabelColor(m_title, palette.textPrimaryColor());
    for (const auto &[name, value] : m_rows) {
        shell::setLabelColor(name, palette.textSecondaryColor());
        shell::setLabelColor(value, palette.textPrimaryColor());
    }
    for (QLabel *label : m_sectionLabels)
        shell::setLabelColor(label, palette.textPrimaryColor());
    for (QLabel *label : m_boxTexts)
        shell::setLabelColor(label, palette.textPrimaryColor());
    for (shell::PressableArea *button : {m_copyAll, m_accessCopy}) {
        if (button)
            shell::glyphOf(button)->setColor(shell::appColorScheme().primary);
    }
}

shell::DialogRoute *showSessionLog(QWidget *context, const SessionRecord &record)
{
    return shell::BottomSheet::show(context, new SessionLogSheet(record));
}

} // namespace solvane::connection
