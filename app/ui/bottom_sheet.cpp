/*
 * Wraps a content widget in a scroll area, paints the sheet's frame around it, and hands the whole
 * to a DialogRoute placed at the bottom. The height is derived from the content plus padding; the
 * route receives the height limit, and the scroll area takes up what does not fit. Closing goes
 * back through the route that encloses a widget.
 */
#include "ui/bottom_sheet.h"

#include "ui/theme_access.h"

#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace solvane::ui {
namespace {

const QColor kLightFill(0xF8, 0xF8, 0xFC);
const QColor kDarkFill(0x18, 0x18, 0x20, 245);
constexpr int kDefaultWidth = 480;

} // namespace

BottomSheet::BottomSheet(QWidget *content, QWidget *parent)
    : QWidget(parent)
    , m_content(content)
    , m_scroll(new QScrollArea)
{
    m_scroll->setWidget(m_content);
    // The content follows the viewport's width, which matters because horizontal scrolling is
    // switched off.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The sheet paints the fill; the scroll area and its viewport stay see-through.
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    // This has to follow setWidget, which turns the content's background filling on.
    m_content->setAutoFillBackground(false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    layout->addWidget(m_scroll);
    followTheme(this);
}

DialogRoute *BottomSheet::show(QWidget *context, QWidget *content)
{
    DialogRoute::Options options;
    options.placement = DialogRoute::Options::Placement::bottom;
    options.maxHeightFactor = kMaxHeightFactor;
    return DialogRoute::open(context, new BottomSheet(content), options);
}

bool BottomSheet::closeEnclosing(const QWidget *widget)
{
    DialogRoute *route = DialogRoute::enclosing(widget);
    if (!route)
        return false;
    route->close();
    return true;
}

QSize BottomSheet::sizeHint() const { return {kDefaultWidth, heightForWidth(kDefaultWidth)}; }

int BottomSheet::heightForWidth(int width) const
{
    // The content is measured at the width left between the paddings: a 480 wide sheet gives it
    // 440, and content 300 high makes the sheet 340. Content without a height for width counts
    // with its size hint.
    const int inner = width - 2 * kPadding;
    const int contentHeight =
        m_content->hasHeightForWidth() ? m_content->heightForWidth(inner) : m_content->sizeHint().height();
    // Room below the content so its last line does not sit on the window edge.
    return contentHeight + 2 * kPadding;
}

void BottomSheet::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    QPainterPath path;
    // Rounded at the top; the bottom corners run off the window edge square.
    path.addRoundedRect(box.adjusted(0, 0, 0, kCornerRadius), kCornerRadius, kCornerRadius);
    // The path reaches kCornerRadius below the widget, so this clip cuts away the lower arcs and
    // the bottom border line.
    painter.setClipRect(rect());
    painter.fillPath(path, isLightTheme() ? kLightFill : kDarkFill);
    painter.setPen(QPen(appPalette().paletteBorderColor(), 1));
    painter.drawPath(path);
}

} // namespace solvane::ui
