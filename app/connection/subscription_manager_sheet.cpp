/*
 * Builds one row per user subscription from a copy of the list taken at construction, and turns
 * the button that closed the sheet into an answer. open() shows the sheet and waits for its route
 * to close; the buttons reach it only through the route's result, which is the subscription id for
 * edit and empty for close and delete. The rows are built once and not refreshed, since both row
 * actions end the sheet.
 */
#include "connection/subscription_manager_sheet.h"

#include "connection/free_mode_controller.h"
#include "connection/free_mode_subscriptions.h"
#include "connection/free_mode_widgets.h"
#include "engine/user_subscription_service.h"
#include "l10n/app_locale.h"
#include "ui/bottom_sheet.h"
#include "ui/dialog_route.h"
#include "ui/theme_access.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <qcoro/qcorosignal.h>

namespace solvane::connection {
namespace {

constexpr int kRowButton = 32;
constexpr int kRowIcon = 22;
constexpr int kBottomSpace = 16;
const QColor kDeleteRed(0xF4, 0x43, 0x36, 0xB3);

// The leading glyph of a subscription row.
class RowIcon : public QWidget {
public:
    RowIcon() { setFixedSize(kRowIcon, kRowIcon); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The colour is read at paint time, so applyColors() has nothing to do for this widget.
        paintFreeGlyph(painter, QRectF(rect()), FreeGlyph::link, ui::appColorScheme().primary);
    }
};

} // namespace

SubscriptionManagerSheet::SubscriptionManagerSheet(FreeModeSubscriptions &subscriptions, QWidget *parent)
    : QWidget(parent)
    , m_subscriptions(subscriptions)
    , m_shown(subscriptions.controller().subscriptions().userSubscriptions())
    , m_title(makeFreeLabel(l10n::appL10n().subscription(), 16, 600))
    , m_close(new GlyphButton(FreeGlyph::close, kRowButton))
{
    connect(m_close, &QAbstractButton::clicked, this, [this] { closeSheet(); });
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, kBottomSpace);
    column->setSpacing(8);
    auto *header = new QHBoxLayout;
    header->addWidget(m_title, 1);
    header->addWidget(m_close);
    column->addLayout(header);
    for (int row = 0; row < m_shown.size(); ++row)
        column->addWidget(buildRow(m_shown[row]));
    // Has to follow the row loop: applyColors() walks m_names and m_counts, which buildRow()
    // fills.
    applyColors();
    ui::followTheme(this, [this] { applyColors(); });
}

QWidget *SubscriptionManagerSheet::buildRow(const engine::UserSubscription &subscription)
{
    auto *widget = new QWidget;
    auto *layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(12);
    layout->addWidget(new RowIcon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *name = makeFreeLabel(subscription.name, 14, 400);
    // With the Ignored policy a long name does not widen the sheet; the label takes whatever width
    // the stretch of its column leaves.
    name->setMinimumWidth(1);
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *count = makeFreeLabel(l10n::appL10n().nodesCount(subscription.nodeCount), 12, 400);
    texts->addWidget(name);
    texts->addWidget(count);
    layout->addLayout(texts, 1);
    auto *edit = new GlyphButton(FreeGlyph::pencil, kRowButton);
    edit->setToolTip(l10n::appL10n().updateSubscription());
    auto *remove = new GlyphButton(FreeGlyph::trash, kRowButton);
    remove->setGlyphColor(kDeleteRed);
    layout->addWidget(edit);
    layout->addWidget(remove);

    // The handlers run long after this call, so they hold their own copy of the id instead of the
    // reference parameter.
    const QString id = subscription.id;
    connect(edit, &QAbstractButton::clicked, this, [this, id] { closeSheet(id); });
    connect(remove, &QAbstractButton::clicked, this, [this, id] {
        m_subscriptions.deleteSubscription(id);
        closeSheet();
    });
    // The four lists grow together, so one index means the same row in all of them and in m_shown;
    // editButton(row) and deleteButton(row) depend on it.
    m_names.append(name);
    m_counts.append(count);
    m_editButtons.append(edit);
    m_deleteButtons.append(remove);
    return widget;
}

void SubscriptionManagerSheet::closeSheet(const QVariant &result)
{
    if (ui::DialogRoute *route = ui::DialogRoute::enclosing(this))
        route->close(result);
}

void SubscriptionManagerSheet::applyColors()
{
    const ui::AppPalette &palette = ui::appPalette();
    setLabelColor(m_title, palette.textPrimaryColor());
    for (QLabel *name : std::as_const(m_names))
        setLabelColor(name, palette.textPrimaryColor());
    for (QLabel *count : std::as_const(m_counts))
        setLabelColor(count, palette.textSecondaryColor());
}

QCoro::Task<std::optional<engine::UserSubscription>> SubscriptionManagerSheet::open(QWidget *context,
                                                                                   FreeModeSubscriptions &subscriptions)
{
    auto *sheet = new SubscriptionManagerSheet(subscriptions);
    // Copied before the wait, so that nothing after it depends on the sheet still existing. The
    // answer is therefore the subscription as it was when the sheet opened.
    const QList<engine::UserSubscription> shown = sheet->m_shown;
    ui::DialogRoute *route = ui::BottomSheet::show(context, sheet);
    const QVariant result = co_await qCoro(route, &ui::DialogRoute::closed);
    // A close without a result gives an empty string here. The isEmpty() test below keeps that
    // from matching a subscription whose own id is empty.
    const QString id = result.toString();
    for (const engine::UserSubscription &subscription : shown) {
        if (!id.isEmpty() && subscription.id == id)
            co_return subscription;
    }
    co_return std::nullopt;
}

} // namespace solvane::connection
