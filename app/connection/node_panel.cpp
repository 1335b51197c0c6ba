/*
 * Builds a card with a header, a search field and a stacked list area, and keeps it in step with
 * the node view it is given. setView passes the view to the count, the two spinner slots and the
 * model, then scrolls to the chosen row if it moved and picks the page to show. User input goes
 * the other way, through the handlers in m_actions, which are skipped when unset; search text
 * waits for a timer first. The constructor creates the widgets before it colours, fills and labels
 * them, since those steps dereference the member pointers.
 */
#include "connection/node_panel.h"

#include "connection/node_item_delegate.h"
#include "connection/node_list_model.h"
#include "l10n/app_locale.h"
#include "platform/clock.h"
#include "ui/app_theme.h"
#include "ui/decorated_box.h"
#include "ui/glass_card.h"
#include "ui/glyph_view.h"
#include "ui/pressable_area.h"
#include "ui/theme_access.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace solvane::connection {
namespace {

constexpr int kHeaderGlyph = 18;
constexpr int kSpinnerSide = 18;
constexpr qreal kNodePanelSpinnerStroke = 2;
constexpr int kEmptyIconSide = 56;
constexpr int kSearchGlyph = 16;
constexpr int kSearchGlyphInset = 14;
constexpr int kSearchGlyphGap = 8;
constexpr int kNodePanelPadding = 16;

// A page of the list area holding widgets centred on each other.
QWidget *centredPage(std::initializer_list<QWidget *> widgets)
{
    // Has no parent yet: the stacked widget it is added to becomes its owner, and the page in turn
    // owns the widgets put in its layout.
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->addStretch(1);
    for (QWidget *widget : widgets)
        layout->addWidget(widget, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return page;
}

} // namespace

NodePanel::NodePanel(HomeActions actions, QWidget *parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
    , m_searchDebounce(platform::Clock::instance().createTimer())
{
    // The text is read when the timer fires, not when the key was pressed, so the handler gets the
    // field's latest content.
    connect(m_searchDebounce.get(), &platform::Timer::timeout, this, [this] {
        if (m_actions.setSearchText)
            m_actions.setSearchText(m_search->text());
    });

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    m_column = column;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // buildHeader also creates m_search, so it has to run before the field is added below.
    m_header = buildHeader();
    column->addWidget(m_header);
    column->addWidget(m_search);
    column->addWidget(buildListArea(), 1);

    ui::GlassPanel::Options card;
    card.padding = QMargins(kNodePanelPadding, kNodePanelPadding, kNodePanelPadding, kNodePanelPadding);
    card.borderRadius = 20;
    auto *glass = new ui::GlassPanel(content, card);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(glass);

    applyColors();
    ui::followTheme(this, [this] { applyColors(); });
    // An empty view gives the count, the spinner slots and the list area a defined state before
    // the first real one arrives.
    setView({}, false);
    retranslate();
    ui::followLocale(this, [this] { retranslate(); });
}

// Defined here because destroying the unique_ptr needs the complete platform::Timer, which the
// header only declares.
NodePanel::~NodePanel() = default;

// Returns the header row alone; the search field it also builds is left in m_search for the
// constructor to place.
QWidget *NodePanel::buildHeader()
{
    m_title = ui::makePlainLabel(QString(), 16, 700);
    m_count = ui::makePlainLabel(QString(), 12);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(m_title);
    titles->addWidget(m_count);

    // The returned closure holds its own copy of the action, so a later change to m_actions would
    // not reach the buttons. An unset action makes the click do nothing, where calling an empty
    // std::function would throw.
    auto call = [](const std::function<void()> &action) {
        return [action] {
            if (action)
                action();
        };
    };
    // Labelled by retranslate().
    m_smartConnect = ui::makeGlyphButton(ui::AppIcon::bolt, kHeaderGlyph, QString(), call(m_actions.smartConnect));
    m_refresh = ui::makeGlyphButton(ui::AppIcon::refresh, kHeaderGlyph, QString(), call(m_actions.reloadNodes));
    m_latency = ui::makeGlyphButton(ui::AppIcon::speed, kHeaderGlyph, QString(), call(m_actions.runLatencyTest));
    m_refreshSpinner = new ui::ProgressRing(kSpinnerSide, kNodePanelSpinnerStroke);
    m_latencySpinner = new ui::ProgressRing(kSpinnerSide, kNodePanelSpinnerStroke);

    auto *header = new QWidget;
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addLayout(titles, 1);
    row->addWidget(m_smartConnect);
    // A spinner takes its button's place, in a box of the button's size.
    for (auto [button, spinner] : {std::pair{m_refresh, m_refreshSpinner}, std::pair{m_latency, m_latencySpinner}}) {
        // Page 0 is the button and page 1 the spinner, the indexes setView switches between. The
        // slot also becomes the button's parent, which is how setView finds it again.
        auto *slot = new QStackedWidget;
        slot->addWidget(button);
        slot->addWidget(centredPage({spinner}));
        // The fixed size keeps the rest of the header from shifting when the pages swap.
        slot->setFixedSize(button->minimumSize());
        row->addWidget(slot);
    }

    m_search = new QLineEdit;
    m_search->setClearButtonEnabled(false);
    // The glyph sits in the field's own layout: a leading action's icon is drawn
    // low in a field as tall as the kit's.
    m_searchIcon = new ui::GlyphView(ui::AppIcon::search, kSearchGlyph);
    // Clicks on the glyph go through to the field beneath and focus it.
    m_searchIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *searchRow = new QHBoxLayout(m_search);
    searchRow->setContentsMargins(kSearchGlyphInset, 0, 0, 0);
    searchRow->addWidget(m_searchIcon, 0, Qt::AlignVCenter);
    searchRow->addStretch(1);
    // Moves the text 16 + 8 = 24 pixels to the right for the glyph and its gap; the inset before
    // the glyph is not counted in.
    m_search->setTextMargins(kSearchGlyph + kSearchGlyphGap, 0, 0, 0);
    // textEdited fires for the user's edits but not for setText, so filling the field from code
    // does not start the search timer.
    connect(m_search, &QLineEdit::textEdited, this, &NodePanel::onSearchEdited);
    return header;
}

QWidget *NodePanel::buildListArea()
{
    m_area = new QStackedWidget;
    m_loadingRing = new ui::ProgressRing(32, 3);
    m_noMatchText = ui::makePlainLabel(QString(), 14);
    m_emptyIcon = new ui::GlyphView(ui::AppIcon::cloudOff, kEmptyIconSide);
    m_emptyText = ui::makePlainLabel(QString(), 14);

    m_model = new NodeListModel(this);
    m_delegate = new NodeItemDelegate(this);
    m_list = new QListView;
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    // The view may then take one row's size for all of them, which keeps long lists cheap to lay
    // out but requires the delegate to give each row the same size.
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    m_list->setAutoFillBackground(false);
    m_list->viewport()->setAutoFillBackground(false);
    // Lets eventFilter see the list's key presses before the view handles them.
    m_list->installEventFilter(this);
    connect(m_delegate, &NodeItemDelegate::rowTapped, this, &NodePanel::selectRow);
    connect(m_delegate, &NodeItemDelegate::favouriteToggled, this, [this](const QString &name) {
        if (m_actions.toggleFavorite)
            m_actions.toggleFavorite(name);
    });

    // In the order of ListArea.
    m_area->addWidget(centredPage({m_loadingRing}));
    m_area->addWidget(centredPage({m_noMatchText}));
    m_area->addWidget(m_list);
    m_area->addWidget(centredPage({m_emptyIcon, m_emptyText}));
    return m_area;
}

void NodePanel::setView(const NodeListView &view, bool isConnected)
{
    const qsizetype total = view.nodes ? view.nodes->size() : 0;
    // Kept so that retranslate can write the count again without a view at hand.
    m_total = total;
    m_count->setText(QString::number(total) + QLatin1Char(' ') + l10n::appL10n().nodes());
    qobject_cast<QStackedWidget *>(m_refresh->parentWidget())->setCurrentIndex(view.loading ? 1 : 0);
    qobject_cast<QStackedWidget *>(m_latency->parentWidget())->setCurrentIndex(view.latencyTesting ? 1 : 0);
    // Comes before the next steps because showChosenRow and the choice of page both read the
    // model's new rows.
    m_model->setView(view, isConnected);
    showChosenRow(view.currentNode);
    // With 40 nodes and a search that matches none, the page is noMatch; with no nodes it is
    // loading or empty, depending on view.loading. A reload while nodes are present keeps the
    // list, and only the header's spinner shows it.
    ListArea area = ListArea::empty;
    if (view.loading && total == 0)
        area = ListArea::loading;
    else if (total > 0)
        area = m_model->rowCount() == 0 ? ListArea::noMatch : ListArea::list;
    // The enum value is used as the page index, so ListArea and the order of addWidget calls in
    // buildListArea must change together.
    m_area->setCurrentIndex(int(area));
}

void NodePanel::setCompact(bool compact)
{
    m_delegate->setCompact(compact);
    // Makes the list ask the delegate for row sizes again, since nothing here tells the view that
    // they may have changed.
    m_list->doItemsLayout();
}

// A height of 72 gives a margin of 72 - 16 = 56; a height of 16 or less gives none.
void NodePanel::setBottomReserve(int height)
{
    // The box stands on the panel's padding; the last row's own gap keeps it
    // apart from the list.
    m_column->setContentsMargins(0, 0, 0, std::max(0, height - kNodePanelPadding));
}

int NodePanel::heightForRows(int rows)
{
    if (m_area->currentIndex() != int(ListArea::list))
        return 0;
    // Everything around the list's viewport (the header, the search field,
    // the room kept below), plus whole rows: a row's height holds its gap
    // below, which the check of a whole row counts too. The column is laid
    // out first: a new reserve is otherwise laid out only by the event loop,
    // after this measure.
    layout()->activate();
    m_column->activate();
    // In a panel 600 high with a viewport of 420, the surroundings take 180; five rows of 60 then
    // give 180 + 300 = 480.
    const int chrome = height() - m_list->viewport()->height();
    return chrome + rows * m_delegate->rowHeight();
}

// Finds the first row with the chosen node's name. Without a choice, or when the search hides the
// node, there is no row and nothing scrolls.
void NodePanel::showChosenRow(const std::optional<engine::ProxyNode> &chosen)
{
    std::optional<int> row;
    for (int index = 0; chosen && index < m_model->rowCount(); ++index) {
        if (m_model->node(index).name == chosen->name) {
            row = index;
            break;
        }
    }
    // Only when the chosen row moved (a new choice, a new order): a list the
    // user scrolled stays where it is.
    if (row && row != m_chosenRow)
        m_list->scrollTo(m_model->index(*row), QAbstractItemView::EnsureVisible);
    // An absent row is remembered too, so a chosen node that the search hid is scrolled to once it
    // shows again.
    m_chosenRow = row;
}

NodePanel::ListArea NodePanel::listArea() const { return ListArea(m_area->currentIndex()); }
QString NodePanel::countText() const { return m_count->text(); }

void NodePanel::onSearchEdited()
{
    // Every keystroke starts the pause again; only the last text is sent.
    m_searchDebounce->stop();
    m_searchDebounce->start(kSearchDebounce, false);
}

void NodePanel::selectRow(int row)
{
    // The bounds are checked first because node() uses at(), which throws for a row outside the
    // model.
    if (row >= 0 && row < m_model->rowCount() && m_actions.selectNode)
        m_actions.selectNode(m_model->node(row));
}

bool NodePanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Without a current row the key is passed on to the list. Otherwise returning true
        // consumes it, so that the view does not act on it as well.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && m_list->currentIndex().isValid()) {
            selectRow(m_list->currentIndex().row());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void NodePanel::retranslate()
{
    const l10n::AppLocalizations &texts = l10n::appL10n();
    m_title->setText(texts.availableRoutes());
    m_count->setText(QString::number(m_total) + QLatin1Char(' ') + texts.nodes());
    ui::setGlyphButtonLabel(m_smartConnect, texts.smartConnectLabel());
    ui::setGlyphButtonLabel(m_refresh, texts.refreshNodes());
    ui::setGlyphButtonLabel(m_latency, texts.testLatency());
    m_search->setPlaceholderText(texts.searchNodes());
    m_noMatchText->setText(texts.noServersAvailable());
    m_emptyText->setText(texts.noServersAvailable());
    // The rows' "Timeout" badges.
    m_list->viewport()->update();
}

void NodePanel::applyColors()
{
    const ui::AppPalette &palette = ui::appPalette();
    const ui::ColorScheme scheme = ui::appColorScheme();
    ui::setLabelColor(m_title, palette.textPrimaryColor());
    ui::setLabelColor(m_count, palette.textSecondaryColor());
    ui::setLabelColor(m_noMatchText, palette.textSecondaryColor());
    ui::setLabelColor(m_emptyText, palette.textSecondaryColor());
    m_emptyIcon->setColor(palette.textSecondaryColor());
    for (ui::PressableArea *button : {m_smartConnect, m_refresh, m_latency})
        ui::glyphOf(button)->setColor(scheme.primary);
    for (ui::ProgressRing *ring : {m_refreshSpinner, m_latencySpinner, m_loadingRing})
        ring->setColor(scheme.primary);
    m_searchIcon->setColor(palette.textSecondaryColor());
    // The rows are painted by the delegate and have no widgets to recolour, so the whole viewport
    // is repainted.
    m_list->viewport()->update();
}

} // namespace solvane::connection
