/*
 * Shows the stored sessions as cards, or a box with a short text when there are none, below a
 * header with a clear action. Deleting and clearing go to the settings and never to the model; the
 * settings' changed signal then leads to refresh(), which refills the model and picks the visible
 * page. Mouse requests from the delegate and keys caught by the event filter end in the same
 * openRecord and deleteRecord, which take a row. Texts and colours are set apart from the content,
 * so a language or theme change does not reload the records.
 */
#include "connection/connection_history_page.h"

#include "connection/session_card_delegate.h"
#include "connection/session_history_model.h"
#include "connection/session_log_sheet.h"
#include "diagnostics/error_hooks.h"
#include "l10n/app_locale.h"
#include "settings/settings_service.h"
#include "ui/app_theme.h"
#include "ui/decorated_box.h"
#include "ui/dialogs.h"
#include "ui/glyph_view.h"
#include "ui/pressable_area.h"
#include "ui/theme_access.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace solvane::connection {
namespace {

constexpr int kPagePadding = 20;
constexpr int kConnectionHistoryPageTitleSize = 22;
constexpr int kNoteSize = 12;
constexpr int kClearGlyph = 16;
// The error red as text on the light theme's pale ground, darkened to stand
// out from it.
constexpr int kClearInkOnLight = 150;
constexpr qreal kEmptyBoxRadius = 14;
constexpr int kEmptyBoxHeight = 120;

} // namespace

// The labels start empty and get their words from retranslate(). Widgets made without a parent
// here are adopted by the layouts, the stack or the boxes they are put in.
ConnectionHistoryPage::ConnectionHistoryPage(QWidget *parent)
    : QWidget(parent)
    , m_settings(settings::SettingsService::instance())
    , m_title(ui::makePlainLabel(QString(), kConnectionHistoryPageTitleSize, 700))
    , m_clearGlyph(new ui::GlyphView(ui::AppIcon::sweep, kClearGlyph))
    , m_clearText(ui::makePlainLabel(QString(), 14, 600))
    , m_note(ui::makePlainLabel(QString(), kNoteSize))
    , m_body(new QStackedWidget)
    , m_emptyText(ui::makePlainLabel(QString(), 14))
    , m_list(new QListView)
    , m_model(new SessionHistoryModel(this))
{
    auto *clearRow = new QWidget;
    auto *clearLayout = new QHBoxLayout(clearRow);
    clearLayout->setContentsMargins(8, 4, 8, 4);
    clearLayout->setSpacing(6);
    clearLayout->addWidget(m_clearGlyph);
    clearLayout->addWidget(m_clearText);
    ui::PressableArea::Options clearOptions;
    clearOptions.onTap = [this] { confirmClearAll(); };
    clearOptions.semanticLabel = l10n::appL10n().clearAll();
    m_clearAll = new ui::PressableArea(clearRow, clearOptions);

    auto *header = new QHBoxLayout;
    header->addWidget(m_title, 1);
    // A hidden widget takes no room in a layout, so this stretch keeps the clear action at the
    // right edge when setOwnTitleVisible(false) hides the title.
    header->addStretch(1);
    header->addWidget(m_clearAll);

    m_note->setWordWrap(true);
    auto *emptyContent = new QWidget;
    auto *emptyContentLayout = new QVBoxLayout(emptyContent);
    emptyContentLayout->addWidget(m_emptyText, 0, Qt::AlignCenter);
    m_emptyBox = new ui::DecoratedBox(emptyContent, QMargins(), ui::DecoratedBox::tinted(kEmptyBoxRadius));
    m_emptyBox->setFixedHeight(kEmptyBoxHeight);
    auto *emptyPage = new QWidget;
    auto *emptyLayout = new QVBoxLayout(emptyPage);
    emptyLayout->setContentsMargins(0, 0, 0, 0);
    emptyLayout->addWidget(m_emptyBox);
    // Takes the spare height, so the fixed-height box stays at the top.
    emptyLayout->addStretch(1);

    m_delegate = new SessionCardDelegate(*m_model, this);
    // The view takes ownership of neither the model nor the delegate, which is why both are given
    // the page.
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    m_list->setFrameShape(QFrame::NoFrame);
    // Without tracking, the view gets mouse moves only while a button is held, and a card could
    // not follow the pointer to show its hover button.
    m_list->setMouseTracking(true);
    // Card heights depend on the width the names wrap in.
    m_list->setResizeMode(QListView::Adjust);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Neither the list nor its viewport fills its ground, so the page behind shows between the
    // cards.
    m_list->setAutoFillBackground(false);
    m_list->viewport()->setAutoFillBackground(false);
    // Set on the list and not on its viewport, because key presses go to the view that has the
    // focus.
    m_list->installEventFilter(this);
    connect(m_delegate, &SessionCardDelegate::openRequested, this, &ConnectionHistoryPage::openRecord);
    connect(m_delegate, &SessionCardDelegate::deleteRequested, this, &ConnectionHistoryPage::deleteRecord);

    // The order is fixed: refresh() and showsEmptyBox() take index 0 as the empty page and 1 as
    // the list.
    m_body->addWidget(emptyPage);
    m_body->addWidget(m_list);

    auto *column = new QVBoxLayout(this);
    // No bottom margin, so the cards scroll right down to the page's edge.
    column->setContentsMargins(kPagePadding, kPagePadding, kPagePadding, 0);
    column->setSpacing(12);
    column->addLayout(header);
    column->addWidget(m_note);
    column->addWidget(m_body, 1);

    connect(&m_settings, &settings::SettingsService::changed, this, &ConnectionHistoryPage::refresh);
    // First fill, wording and colouring, once the members assigned in the body exist. Later
    // changes arrive through the connection above and the two followers below.
    refresh();
    retranslate();
    applyColors();
    ui::followTheme(this, [this] { applyColors(); });
    ui::followLocale(this, [this] { retranslate(); });
}

ConnectionHistoryPage::~ConnectionHistoryPage() = default;

bool ConnectionHistoryPage::showsEmptyBox() const { return m_body->currentIndex() == 0; }

void ConnectionHistoryPage::setOwnTitleVisible(bool visible) { m_title->setVisible(visible); }

void ConnectionHistoryPage::retranslate()
{
    const l10n::AppLocalizations &texts = l10n::appL10n();
    m_title->setText(texts.connectionHistory());
    m_clearText->setText(texts.clearAll());
    // The pressable area holds its own copy of the label, so changing the visible text alone would
    // leave the old language here.
    m_clearAll->setSemanticLabel(texts.clearAll());
    m_note->setText(texts.localRecordsNote());
    m_emptyText->setText(texts.noLocalConnectionRecords());
    // The cards' labels and heights.
    m_list->doItemsLayout();
    m_list->viewport()->update();
}

void ConnectionHistoryPage::refresh()
{
    QList<settings::SessionRecord> records = m_settings.sessionHistory();
    // Read before the list is moved into the model, after which its content can no longer be
    // relied on.
    const bool empty = records.isEmpty();
    m_model->setRecords(std::move(records));
    // With nothing stored there is nothing to clear, so the action is hidden along with the list.
    m_clearAll->setVisible(!empty);
    m_body->setCurrentIndex(empty ? 0 : 1);
}

void ConnectionHistoryPage::confirmClearAll()
{
    const l10n::AppLocalizations &texts = l10n::appL10n();
    ui::DialogRoute *route =
        ui::ConfirmDialog::show(this, {texts.clearAll(), texts.clearHistoryConfirm(), texts.confirm(), texts.cancel()});
    // The answer comes later through the signal. With the page as context, the handler is not
    // called once the page is gone.
    connect(route, &ui::DialogRoute::closed, this, [this](const QVariant &result) {
        // Anything that does not convert to true, an empty result included, leaves the history as
        // it is.
        if (result.toBool())
            diagnostics::runDetached(m_settings.clearSessionHistory());
    });
}

// A row outside the model is ignored. The card itself disappears only when the settings report the
// change and refresh() runs.
void ConnectionHistoryPage::deleteRecord(int row)
{
    // By the record rather than its row: the rows shown follow the history
    // only once its file is written, and a quick second delete comes sooner.
    if (row >= 0 && row < m_model->rowCount())
        diagnostics::runDetached(m_settings.deleteSession(m_model->record(row)));
}

// Uses the row at once to pick the record, so later changes to the rows do not affect which one is
// opened.
void ConnectionHistoryPage::openRecord(int row)
{
    if (row >= 0 && row < m_model->rowCount())
        showSessionLog(this, m_model->record(row));
}

bool ConnectionHistoryPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        const QModelIndex current = m_list->currentIndex();
        // Returning true keeps the key from the view's own handling. With no current card the key
        // falls through to the normal path.
        if (key == Qt::Key_Delete && current.isValid()) {
            deleteRecord(current.row());
            return true;
        }
        // Return is the main key and Enter the one on the number pad; Qt reports them as different
        // keys.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && current.isValid()) {
            openRecord(current.row());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ConnectionHistoryPage::applyColors()
{
    const ui::AppPalette &palette = ui::appPalette();
    ui::setLabelColor(m_title, palette.textPrimaryColor());
    ui::setLabelColor(m_note, palette.textSecondaryColor());
    ui::setLabelColor(m_emptyText, palette.textSecondaryColor());
    const QColor error = ui::appColorScheme().error;
    // darker(150) divides the colour's brightness by 1.5, so a value of 240 becomes 160. On the
    // dark theme the error colour is used unchanged.
    const QColor clear = ui::isLightTheme() ? error.darker(kClearInkOnLight) : error;
    ui::setLabelColor(m_clearText, clear);
    m_clearGlyph->setColor(clear);
    // The cards are painted by the delegate and are not widgets, so they take the new colours only
    // when the viewport is repainted.
    m_list->viewport()->update();
}

} // namespace solvane::connection
