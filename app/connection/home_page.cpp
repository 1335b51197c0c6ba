#include "connection/home_page.h"

#include "connection/connection_area.h"
#include "connection/home_functions.h"
#include "connection/node_panel.h"
#include "connection/traffic_overlay.h"
#include "ui/decorated_box.h"
#include "ui/glyph_view.h"
#include "ui/pressable_area.h"
#include "ui/theme_access.h"
#include "ui/theme_provider.h"

#include <QEvent>
#include <QListView>
#include <QVBoxLayout>

#include <algorithm>

namespace solvane::connection {
namespace {

constexpr int kHomePagePageMargin = 16;
constexpr int kHistoryGlyph = 18;
constexpr int kOverlayInset = 10;
constexpr qreal kHistoryRadius = 10;
// Up to this many nodes show as whole rows whenever the page is tall enough.
constexpr int kWholeNodeRows = 3;

} // namespace

HomePage::HomePage(ConnectionView connection, NodeListView nodeList, HomeAccountSummary summary, HomeActions actions,
                   TrafficHolder &traffic, std::function<void()> onOpenHistory, QWidget *parent)
    : QWidget(parent)
    , m_area(new ConnectionArea(actions.toggleConnection, actions.changeRouteMode))
    , m_nodes(new NodePanel(actions))
    , m_overlay(new TrafficOverlay(traffic, this))
    , m_split(new QVBoxLayout(this))
{
    m_history = ui::makeGlyphButton(ui::AppIcon::history, kHistoryGlyph, QStringLiteral("Connection History"),
                                       [onOpenHistory = std::move(onOpenHistory)] {
                                           if (onOpenHistory)
                                               onOpenHistory();
                                       });
    // The history button's small rounded box.
    auto *historyBox = new ui::DecoratedBox(m_history, QMargins(2, 2, 2, 2),
                                               ui::DecoratedBox::tinted(kHistoryRadius), this);
    historyBox->adjustSize();

    m_split->setContentsMargins(kHomePagePageMargin, kHomePagePageMargin, kHomePagePageMargin, kHomePagePageMargin);
    m_split->setSpacing(12);
    // The split is given by the stretches alone (see fitSplit), not by what
    // the two would like to have.
    for (QWidget *part : {static_cast<QWidget *>(m_area), static_cast<QWidget *>(m_nodes)}) {
        part->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
        m_split->addWidget(part);
    }
    connect(&ui::ThemeProvider::instance(), &ui::ThemeProvider::changed, this, &HomePage::fitSplit);
    // Whatever changes the room around the list (the reserve for the overlay,
    // new texts in the header, a theme's metrics) is laid out by the event
    // loop, after the fit that caused it: the list's new size asks for the fit again.
    m_nodes->list()->viewport()->installEventFilter(this);
    // New texts may take another height in the header.
    ui::followLocale(this, [this] { scheduleFit(); });

    setSummary(summary);
    setNodeList(nodeList);
    setConnection(connection);
    applyColors();
    ui::followTheme(this, [this] { applyColors(); });
}

HomePage::~HomePage() = default;

void HomePage::scheduleFit()
{
    // Fitted once the event loop has settled the panel's new texts and room.
    if (m_fitPending)
        return;
    m_fitPending = true;
    QMetaObject::invokeMethod(this, &HomePage::fitSplit, Qt::QueuedConnection);
}

void HomePage::fitSplit()
{
    m_fitPending = false;
    const HomeSplit split = homeSplit(homeLayoutName(ui::ThemeProvider::instance().branding()));
    const int room = height() - 2 * kHomePagePageMargin - m_split->spacing();
    // The brand's share, or more when that would cut the first rows of the
    // list (the traffic overlay takes room below them while connected), as
    // long as the connection area keeps room for its content.
    int nodes = room * split.nodes / (split.connection + split.nodes);
    const int rows = int(std::min<qsizetype>(m_nodeList.nodes ? m_nodeList.nodes->size() : 0, kWholeNodeRows));
    if (room > 0 && rows > 0 && m_nodes->isVisible()) {
        const int ceiling = room - m_area->minimumFitHeight();
        nodes = std::max(nodes, std::min(m_nodes->heightForRows(rows), ceiling));
    }
    if (room <= 0) {
        m_split->setStretch(0, split.connection);
        m_split->setStretch(1, split.nodes);
        return;
    }
    m_split->setStretch(0, room - nodes);
    m_split->setStretch(1, nodes);
    m_split->activate();
    placeOverlays();
}

void HomePage::setConnection(const ConnectionView &connection)
{
    const bool connectedChanged = connection.isConnected != m_connection.isConnected;
    m_connection = connection;
    m_area->setConnection(connection);
    if (connectedChanged)
        m_nodes->setView(m_nodeList, connection.isConnected);
    m_overlay->setVisible(connection.isConnected);
    // The overlay sits on room kept free below the list, so its ticks never repaint the list.
    m_nodes->setBottomReserve(connection.isConnected ? m_overlay->sizeHint().height() + kOverlayInset : 0);
    fitSplit();
}

void HomePage::setNodeList(const NodeListView &nodeList)
{
    m_nodeList = nodeList;
    m_area->setRouteMode(nodeList.routeMode);
    m_nodes->setView(nodeList, m_connection.isConnected);
    m_overlay->setNodeName(nodeList.currentNode ? std::optional<QString>(nodeList.currentNode->name) : std::nullopt);
    fitSplit();
}

void HomePage::setSummary(const HomeAccountSummary &summary)
{
    m_area->setSummary(summary);
    // Usage alerts take room in the connection area.
    scheduleFit();
}

void HomePage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int windowWidth = window()->width();
    m_area->setWidthScale(widthScale(windowWidth));
    m_nodes->setCompact(ui::isCompactWidth(qreal(windowWidth)));
    fitSplit();
}

void HomePage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    fitSplit();
}

bool HomePage::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize && watched == m_nodes->list()->viewport())
        scheduleFit();
    return QWidget::eventFilter(watched, event);
}

void HomePage::placeOverlays()
{
    QWidget *historyBox = m_history->parentWidget();
    historyBox->move(width() - kHomePagePageMargin - historyBox->width(), kHomePagePageMargin);
    historyBox->raise();
    const QSize overlay = m_overlay->sizeHint().boundedTo(QSize(m_nodes->width() - 2 * kOverlayInset, 1 << 20));
    const QRect panel = m_nodes->geometry();
    m_overlay->setGeometry(panel.right() - kOverlayInset - overlay.width() + 1,
                           panel.bottom() - kOverlayInset - overlay.height() + 1, overlay.width(), overlay.height());
    m_overlay->raise();
}

void HomePage::applyColors() { ui::glyphOf(m_history)->setColor(ui::appColorScheme().primary); }

} // namespace solvane::connection
