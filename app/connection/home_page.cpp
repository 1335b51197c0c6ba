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

#include <QVBoxLayout>

namespace solvane::connection {
namespace {

constexpr int kHomePagePageMargin = 16;
constexpr int kHistoryGlyph = 18;
constexpr int kOverlayInset = 10;
constexpr qreal kHistoryRadius = 10;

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
    m_split->addWidget(m_area);
    m_split->addWidget(m_nodes);
    applyLayout();
    connect(&ui::ThemeProvider::instance(), &ui::ThemeProvider::changed, this, &HomePage::applyLayout);

    setSummary(summary);
    setNodeList(nodeList);
    setConnection(connection);
    applyColors();
    ui::followTheme(this, [this] { applyColors(); });
}

HomePage::~HomePage() = default;

void HomePage::applyLayout()
{
    const HomeSplit split = homeSplit(homeLayoutName(ui::ThemeProvider::instance().branding()));
    m_split->setStretch(0, split.connection);
    m_split->setStretch(1, split.nodes);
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
    placeOverlays();
}

void HomePage::setNodeList(const NodeListView &nodeList)
{
    m_nodeList = nodeList;
    m_area->setRouteMode(nodeList.routeMode);
    m_nodes->setView(nodeList, m_connection.isConnected);
    m_overlay->setNodeName(nodeList.currentNode ? std::optional<QString>(nodeList.currentNode->name) : std::nullopt);
    placeOverlays();
}

void HomePage::setSummary(const HomeAccountSummary &summary) { m_area->setSummary(summary); }

void HomePage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int windowWidth = window()->width();
    m_area->setWidthScale(widthScale(windowWidth));
    m_nodes->setCompact(ui::isCompactWidth(qreal(windowWidth)));
    placeOverlays();
}

void HomePage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    placeOverlays();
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
