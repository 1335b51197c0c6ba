/*
 * Draws the four tabs and reports taps, without choosing a tab itself: a tap goes to the callback,
 * and the owner answers with setCurrentIndex(). That call switches glyph and label colours at
 * once, while the tint follows the sliding value. Painting and hit testing share tabRect(), so a
 * tap lands on the tab that is drawn there.
 */
#include "connection/free_mode_bottom_bar.h"

#include "connection/free_mode_glyphs.h"
#include "connection/free_mode_widgets.h"
#include "l10n/app_locale.h"
#include "ui/app_theme.h"
#include "ui/glass_card.h"
#include "ui/theme_access.h"

#include <QMouseEvent>
#include <QPainter>

namespace solvane::connection {
namespace {

constexpr int kBarHeight = 64;
constexpr int kFreeModeBottomBarGlyph = 22;
constexpr int kTabInset = 6;
constexpr qreal kTintRadius = 14;
// Indexed by tab, so the order must match tabLabel() and the order of the pages the owner
// switches.
constexpr FreeGlyph kGlyphs[] = {FreeGlyph::tools, FreeGlyph::power, FreeGlyph::history, FreeGlyph::settings};

QString tabLabel(int index)
{
    const auto &texts = l10n::appL10n();
    switch (index) {
    case 0:
        return texts.tools();
    case 1:
        return texts.connect();
    case 2:
        return texts.history();
    default:
        return texts.settings();
    }
}

} // namespace

FreeModeTabStrip::FreeModeTabStrip(std::function<void(int)> onTap, QWidget *parent)
    : QWidget(parent)
    , m_onTap(std::move(onTap))
    , m_slide(new SlidingValue(kSlideMs, this))
{
    setCursor(Qt::PointingHandCursor);
    ui::followTheme(this);
}

void FreeModeTabStrip::setCurrentIndex(int index)
{
    // Setting the same index again neither restarts the slide nor repaints.
    if (index == m_index)
        return;
    m_index = index;
    m_slide->slideTo(index);
    update();
}

// Both edges come from the full width, so rounding leaves no gap or overlap: 350 px gives edges 0,
// 87, 175, 262 and 350, that is tabs 87 or 88 px wide.
QRect FreeModeTabStrip::tabRect(int index) const
{
    const int left = width() * index / kTabCount;
    const int right = width() * (index + 1) / kTabCount;
    return QRect(left, 0, right - left, height());
}

void FreeModeTabStrip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor primary = ui::appColorScheme().primary;
    QColor tint = primary;
    tint.setAlphaF(ui::isLightTheme() ? 0.12 : 0.15);

    const qreal position = m_slide->value();
    const qreal tabWidth = qreal(width()) / kTabCount;
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    // The position is fractional during a slide: at 1.5 with tabs 100 px wide, the tint starts at
    // 150 + 6 = 156.
    painter.drawRoundedRect(QRectF(position * tabWidth + kTabInset, kTabInset, tabWidth - 2 * kTabInset,
                                   height() - 2 * kTabInset),
                            kTintRadius, kTintRadius);

    for (int index = 0; index < kTabCount; ++index) {
        const bool selected = index == m_index;
        const QColor color = selected ? primary : ui::appPalette().textSecondaryColor();
        const QRect tab = tabRect(index);
        const QFont font = ui::appFont(10, selected ? 600 : 400);
        const int textHeight = QFontMetrics(font).height();
        // Centres glyph, 2 px gap and label as one block: at height 64 with text 14 px high, (64 -
        // 22 - 2 - 14) / 2 = 13.
        const int top = (height() - kFreeModeBottomBarGlyph - 2 - textHeight) / 2;
        paintFreeGlyph(painter, QRectF(tab.center().x() - kFreeModeBottomBarGlyph / 2.0 + 0.5, top, kFreeModeBottomBarGlyph, kFreeModeBottomBarGlyph), kGlyphs[index],
                       color);
        painter.setFont(font);
        painter.setPen(color);
        const QRect label(tab.left() + 2, top + kFreeModeBottomBarGlyph + 2, tab.width() - 4, textHeight);
        painter.drawText(label, Qt::AlignHCenter | Qt::AlignVCenter,
                         QFontMetrics(font).elidedText(tabLabel(index), Qt::ElideRight, label.width()));
    }
}

void FreeModeTabStrip::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    for (int index = 0; index < kTabCount; ++index) {
        // The tab areas do not overlap, so one release calls back at most once, and not at all
        // outside them.
        if (tabRect(index).contains(event->position().toPoint()) && m_onTap)
            m_onTap(index);
    }
}

QWidget *makeFreeModeBottomBar(FreeModeTabStrip *strip)
{
    ui::GlassCard::Options options;
    // With no padding on the card, the tint's distance from the edge is set by kTabInset alone.
    options.padding = QMargins(0, 0, 0, 0);
    options.borderRadius = 20;
    auto *card = new ui::GlassCard(strip, options);
    card->setFixedHeight(kBarHeight);
    return card;
}

} // namespace solvane::connection
