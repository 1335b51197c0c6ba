#include "store/notice_card.h"

#include "platform/clock.h"
#include "store/store_widgets.h"
#include "ui/glass_card.h"
#include "ui/glyph_view.h"
#include "ui/rich_content_view.h"
#include "ui/theme_access.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace solvane::store {
namespace {

constexpr qint64 kMsPerDay = 24LL * 60 * 60 * 1000;
// Up to this many whole days old a notice is new.
constexpr qint64 kNewNoticeDays = 7;
constexpr int kNoticeCardIconSide = 36;
constexpr int kClockSide = 14;
constexpr qreal kBodyLineHeight = 1.6;
// The badge's word is the same in every language.
const QString kNewBadge = QStringLiteral("NEW");

QWidget *newBadge()
{
    QLabel *badge = plainLabel(kNewBadge, 11, 700);
    setLabelColor(badge, Qt::white);
    badge->setContentsMargins(8, 2, 8, 2);
    badge->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 6px;").arg(ui::appColorScheme().primary.name()));
    return badge;
}

} // namespace

bool isNewNotice(const std::optional<QDateTime> &createdAt, qint64 nowMs)
{
    if (!createdAt || !createdAt->isValid())
        return false;
    // Integer division truncates toward zero; a future time gives 0 or less.
    const qint64 wholeDays = (nowMs - createdAt->toMSecsSinceEpoch()) / kMsPerDay;
    return wholeDays <= kNewNoticeDays;
}

bool isNewNotice(const std::optional<QDateTime> &createdAt)
{
    return isNewNotice(createdAt, platform::Clock::instance().nowMs());
}

QString formatNoticeDate(const std::optional<QDateTime> &createdAt)
{
    if (!createdAt || !createdAt->isValid())
        return QString();
    const QDate date = createdAt->date();
    return QStringLiteral("%1-%2-%3")
        .arg(date.year())
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

NoticeCard::NoticeCard(const panel::Notice &notice, QWidget *parent)
    : QWidget(parent)
    , m_new(isNewNotice(notice.createdAt))
{
    const auto &palette = ui::appPalette();
    const QColor primary = ui::appColorScheme().primary;
    auto *body = new QWidget;
    QVBoxLayout *column = bodyColumn(body, 10);

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(12);
    titleRow->addWidget(new IconTile(m_new ? ui::AppIcon::info : ui::AppIcon::history,
                                     m_new ? primary : palette.textSecondaryColor(), kNoticeCardIconSide));
    QLabel *title = plainLabel(notice.title, 16, 700);
    title->setWordWrap(true);
    setLabelColor(title, palette.textPrimaryColor());
    titleRow->addWidget(title, 1);
    if (m_new)
        titleRow->addWidget(newBadge(), 0, Qt::AlignTop);
    column->addLayout(titleRow);

    auto *dateRow = new QHBoxLayout;
    dateRow->setSpacing(6);
    auto *clock = new ui::GlyphView(ui::AppIcon::schedule, kClockSide);
    clock->setColor(palette.textSecondaryColor());
    dateRow->addWidget(clock);
    QLabel *date = plainLabel(formatNoticeDate(notice.createdAt), 12);
    setLabelColor(date, palette.textSecondaryColor());
    dateRow->addWidget(date, 1);
    column->addLayout(dateRow);

    ui::TextStyle style;
    style.pixelSize = 14;
    style.lineHeight = kBodyLineHeight;
    style.color = palette.textSecondaryColor();
    m_content = new ui::RichContentView(notice.content, style, primary);
    column->addWidget(m_content);

    ui::GlassPanel::Options options;
    options.padding = QMargins(18, 18, 18, 18);
    options.isHighlighted = m_new;
    if (m_new)
        options.accentColor = primary;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ui::GlassPanel(body, options));
}

} // namespace solvane::store
