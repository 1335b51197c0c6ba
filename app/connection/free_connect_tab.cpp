/*
 * Shows the connection state and the node list of the free mode and passes clicks on. Data arrives
 * through three controller signals: a state change runs refresh(), a list change runs
 * rebuildList(), and a new latency updates one node in the model. Clicks go to the controller, the
 * subscriptions object or the host's actions, and their handlers leave the widgets here alone. The
 * constructor must create the header and the three pages before it first colours and fills them.
 */
#include "connection/free_connect_tab.h"

#include "connection/free_mode_controller.h"
#include "connection/free_mode_subscriptions.h"
#include "connection/free_mode_widgets.h"
#include "connection/free_node_delegate.h"
#include "connection/free_node_list_model.h"
#include "connection/free_route_switch.h"
#include "connection/free_status_card.h"
#include "diagnostics/error_hooks.h"
#include "engine/user_subscription_service.h"
#include "l10n/app_locale.h"
#include "ui/theme_access.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace solvane::connection {
namespace {

constexpr int kFreeConnectTabPageMargin = 20;
constexpr int kSectionGap = 16;
constexpr int kHeaderButton = 32;
constexpr int kHeaderSpinner = 16;
constexpr int kEmptyIcon = 40;

// The empty state's glyph.
class EmptyIcon : public QWidget {
public:
    EmptyIcon()
    {
        setFixedSize(kEmptyIcon, kEmptyIcon);
        // The colour is read from the palette on each paint, so the icon needs no entry in
        // applyColors().
        ui::followTheme(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        paintFreeGlyph(painter, QRectF(rect()), FreeGlyph::link, ui::appPalette().textSecondaryColor());
    }
};

// A spinner that stands in a button's place, centred in the button's box.
QWidget *spinnerSlot(Spinner *spinner)
{
    auto *slot = new QWidget;
    slot->setFixedSize(kHeaderButton, kHeaderButton);
    spinner->setParent(slot);
    // (32 - 16) / 2 puts the spinner 8 px from the left and top edges. refresh() shows and hides
    // the slot through parentWidget(), so the spinner has to remain its direct child.
    spinner->move((kHeaderButton - kHeaderSpinner) / 2, (kHeaderButton - kHeaderSpinner) / 2);
    return slot;
}

} // namespace

// Members are initialised in the order of their declaration: the delegate is built over *m_model,
// so the model must stay declared before it. The callbacks of the status card and the route switch
// use m_controller, a reference that has to outlive the tab.
FreeConnectTab::FreeConnectTab(FreeModeController &controller, FreeModeSubscriptions &subscriptions, Actions actions,
                               QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_subscriptions(subscriptions)
    , m_actions(std::move(actions))
    , m_title(makeFreeLabel(l10n::appL10n().connect(), 20, 700))
    , m_statusCard(new FreeStatusCard([this] { diagnostics::runDetached(m_controller.toggleConnection()); }))
    , m_routeSwitch(new FreeRouteSwitch([this](engine::RouteMode mode) { m_controller.setRouteMode(mode); }))
    , m_stack(new QStackedWidget)
    , m_model(new FreeNodeListModel(this))
    , m_delegate(new FreeNodeDelegate(*m_model, this))
    , m_list(new QListView)
{
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    m_list->setFrameShape(QFrame::NoFrame);
    // Without tracking, the list gets mouse moves only while a button is held down.
    m_list->setMouseTracking(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Qt's own selection stays off because the chosen node belongs to the controller; refresh()
    // hands its name to the model, so a click alone marks nothing.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->viewport()->setAutoFillBackground(false);
    // A palette, not a style sheet, keeps the list see-through: style sheets
    // make every row repaint go through the slow styled path.
    QPalette see = m_list->palette();
    see.setColor(QPalette::Base, Qt::transparent);
    m_list->setPalette(see);
    m_list->verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 6px; margin: 0; }"
        "QScrollBar::handle:vertical { background: rgba(128, 128, 128, 110); border-radius: 3px; min-height: 24px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) { activateRow(index.row()); });

    // The pages are added in the order of ListForm: loading 0, groups 1, empty 2. refresh() casts
    // the enum to the stack index, so a new form needs its page at the same place.
    m_stack->addWidget(buildLoadingPage());
    m_stack->addWidget(m_list);
    m_stack->addWidget(buildEmptyPage());

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kFreeConnectTabPageMargin, kFreeConnectTabPageMargin, kFreeConnectTabPageMargin, 0);
    column->setSpacing(kSectionGap);
    column->addWidget(m_title);
    column->addWidget(m_statusCard);
    column->addWidget(m_routeSwitch);
    column->addWidget(buildHeaderRow());
    column->addWidget(m_stack, 1);

    connect(&m_controller, &FreeModeController::stateChanged, this, &FreeConnectTab::refresh);
    connect(&m_controller, &FreeModeController::listChanged, this, &FreeConnectTab::rebuildList);
    connect(&m_controller, &FreeModeController::nodeLatencyChanged, this,
            [this](const QString &subscriptionId, qsizetype index) {
                // One measured node goes to refreshNode() instead of rebuildList(), so a latency
                // test over many nodes does not ask for a full rebuild with every result.
                m_model->refreshNode(m_controller.subscriptions(), subscriptionId, index);
            });
    applyColors();
    ui::followTheme(this, [this] { applyColors(); });
    ui::followLocale(this, [this] { retranslate(); });
    // The signals report only later changes, so the first content is pulled by hand, rows first
    // and then the state that marks the selected one.
    rebuildList();
    refresh();
}

// Each spinner slot stands right beside the button it replaces, and refresh() switches between the
// two. The heading takes all the spare width, which keeps the buttons at the right edge.
QWidget *FreeConnectTab::buildHeaderRow()
{
    const auto &texts = l10n::appL10n();
    m_nodesHeading = makeFreeLabel(texts.availableRoutes(), 16, 600);
    m_latencyButton = new GlyphButton(FreeGlyph::bolt, kHeaderButton);
    m_latencyButton->setToolTip(texts.testLatency());
    m_addButton = new GlyphButton(FreeGlyph::plus, kHeaderButton);
    m_addButton->setToolTip(texts.addSubscription());
    m_manageButton = new GlyphButton(FreeGlyph::list, kHeaderButton);
    m_refreshButton = new GlyphButton(FreeGlyph::refresh, kHeaderButton);
    m_latencySpinner = new Spinner(kHeaderSpinner);
    m_refreshSpinner = new Spinner(kHeaderSpinner);

    connect(m_latencyButton, &QAbstractButton::clicked, this,
            [this] { diagnostics::runDetached(m_subscriptions.testLatency()); });
    // Both actions are called without a check, so the host must set them: calling an empty
    // std::function throws std::bad_function_call.
    connect(m_addButton, &QAbstractButton::clicked, this, [this] { m_actions.addSubscription(); });
    connect(m_manageButton, &QAbstractButton::clicked, this, [this] { m_actions.manageSubscriptions(); });
    connect(m_refreshButton, &QAbstractButton::clicked, this,
            [this] { diagnostics::runDetached(m_subscriptions.refreshAllSubscriptions()); });

    auto *header = new QWidget;
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    row->addWidget(m_nodesHeading, 1);
    row->addWidget(m_latencyButton);
    row->addWidget(spinnerSlot(m_latencySpinner));
    row->addWidget(m_addButton);
    row->addWidget(m_manageButton);
    row->addWidget(m_refreshButton);
    row->addWidget(spinnerSlot(m_refreshSpinner));
    return header;
}

QWidget *FreeConnectTab::buildLoadingPage()
{
    auto *page = new QWidget;
    m_loadingSpinner = new Spinner(24);
    m_loadingText = makeFreeLabel(l10n::appL10n().loading(), 13, 400);
    auto *column = new QVBoxLayout(page);
    column->addStretch();
    column->addWidget(m_loadingSpinner, 0, Qt::AlignHCenter);
    column->addSpacing(12);
    column->addWidget(m_loadingText, 0, Qt::AlignHCenter);
    column->addStretch();
    return page;
}

// Shown when there is no subscription and none is being loaded. The stretches of 1 above and 2
// below place the content above the middle: with 300 px to spare, 100 go above it and 200 below.
QWidget *FreeConnectTab::buildEmptyPage()
{
    const auto &texts = l10n::appL10n();
    auto *page = new QWidget;
    m_emptyIcon = new EmptyIcon;
    m_emptyText = makeFreeLabel(texts.disclaimer(), 13, 400);
    m_emptyText->setWordWrap(true);
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyAdd = new PillButton;
    m_emptyAdd->setText(texts.addSubscription());
    m_emptyAdd->setGlyph(FreeGlyph::plus);
    connect(m_emptyAdd, &QAbstractButton::clicked, this, [this] { m_actions.addSubscription(); });
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(12, 0, 12, 0);
    column->addStretch();
    column->addWidget(m_emptyIcon, 0, Qt::AlignHCenter);
    column->addSpacing(12);
    column->addWidget(m_emptyText);
    column->addSpacing(16);
    column->addWidget(m_emptyAdd, 0, Qt::AlignHCenter);
    column->addStretch(2);
    return page;
}

// Loading counts only while there is nothing to show. With two subscriptions on record, a reload
// keeps the groups on screen and just the header spinner tells of it; with none, the loading page
// appears, then the empty page if none arrived.
FreeConnectTab::ListForm FreeConnectTab::listForm() const
{
    const bool anySubscription = !m_controller.subscriptions().userSubscriptions().isEmpty();
    if (m_controller.isLoadingSubscriptions() && !anySubscription)
        return ListForm::loading;
    return anySubscription ? ListForm::groups : ListForm::empty;
}

void FreeConnectTab::activateRow(int row)
{
    // Callers other than the list can pass any number, and an invalid QModelIndex has row -1;
    // kindAt() must not see either.
    if (row < 0 || row >= m_model->rowCount())
        return;
    switch (m_model->kindAt(row)) {
    // A tap on a group's header folds or unfolds the group by its subscription id; the row itself
    // changes once the controller reports a new list.
    case FreeNodeListModel::RowKind::groupHeader:
        m_controller.toggleSubscriptionGroup(m_model->groupAt(row).subscriptionId);
        break;
    case FreeNodeListModel::RowKind::node:
        m_controller.selectNode(m_model->nodeAt(row));
        break;
    case FreeNodeListModel::RowKind::disclaimer:
        break;
    }
}

// Hands the model the subscriptions, the folded groups and the loading flag together. refresh()
// does not pass on the last two, so a change in them reaches the rows only through listChanged.
void FreeConnectTab::rebuildList()
{
    m_model->rebuild(m_controller.subscriptions(), m_controller.collapsedSubscriptionIds(),
                     m_controller.isLoadingSubscriptions());
}

// Reads everything anew from the controller instead of tracking what changed, so it can be called
// at any time after construction and repeated without harm.
void FreeConnectTab::refresh()
{
    const std::optional<engine::ProxyNode> &selected = m_controller.selectedNode();
    m_statusCard->setState({m_controller.isConnected(), m_controller.isBusy(), selected ? selected->name : QString()});
    m_routeSwitch->setMode(m_controller.routeMode());

    const engine::UserSubscriptionService &service = m_controller.subscriptions();
    const QList<engine::UserSubscription> records = service.userSubscriptions();
    // A subscription may hold no nodes. With two such records the manage button is visible, yet
    // there is nothing to measure and the latency button stays hidden.
    const bool anyNode = std::any_of(records.cbegin(), records.cend(),
                                     [&](const engine::UserSubscription &record) {
                                         return !service.nodesBySubscriptionId().value(record.id).isEmpty();
                                     });
    // During a test the spinner takes the button's place; with no nodes and no test, both are
    // hidden.
    m_latencyButton->setVisible(anyNode && !m_controller.isLatencyTesting());
    m_latencySpinner->parentWidget()->setVisible(m_controller.isLatencyTesting());
    m_manageButton->setVisible(!records.isEmpty());
    m_refreshButton->setVisible(!m_controller.isLoadingSubscriptions());
    m_refreshSpinner->parentWidget()->setVisible(m_controller.isLoadingSubscriptions());

    // The selection is passed by name, not by row, because row numbers shift when groups fold or
    // the list is rebuilt.
    m_model->setSelectedName(selected ? std::optional<QString>(selected->name) : std::nullopt);
    m_stack->setCurrentIndex(int(listForm()));
    // Brand colours and the latency scaling may have changed.
    m_list->viewport()->update();
}

void FreeConnectTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The delegate must know the new width before doItemsLayout(), which lays the rows out again
    // using the delegate's sizes.
    m_delegate->setListWidth(m_list->viewport()->width());
    m_list->doItemsLayout();
}

// Touches widgets made by the header and page builders, so it must not run before them. Runs once
// at construction and again on each theme change.
void FreeConnectTab::applyColors()
{
    const ui::AppPalette &palette = ui::appPalette();
    for (QLabel *label : {m_title, m_nodesHeading, m_loadingText})
        setLabelColor(label, palette.textPrimaryColor());
    setLabelColor(m_emptyText, palette.textSecondaryColor());
    m_loadingSpinner->setColor(ui::appColorScheme().primary);
    m_latencySpinner->setColor(ui::appColorScheme().primary);
    m_refreshSpinner->setColor(ui::appColorScheme().primary);
    m_emptyAdd->setFill(ui::appColorScheme().primary);
    m_list->viewport()->update();
}

// The first texts are set where the widgets are built; a text added there has to be set here as
// well, or it keeps the old language after a switch.
void FreeConnectTab::retranslate()
{
    const auto &texts = l10n::appL10n();
    m_title->setText(texts.connect());
    m_nodesHeading->setText(texts.availableRoutes());
    m_latencyButton->setToolTip(texts.testLatency());
    m_addButton->setToolTip(texts.addSubscription());
    m_loadingText->setText(texts.loading());
    m_emptyText->setText(texts.disclaimer());
    m_emptyAdd->setText(texts.addSubscription());
    // The status card's texts; the rows repaint from the tables.
    refresh();
}

} // namespace solvane::connection
