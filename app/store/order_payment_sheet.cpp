/*
 * Builds the sheet in which the user picks a payment method, one tappable tile for each entry of
 * the list. A tap goes through closeWith to the enclosing dialog route, which hands the result to
 * whoever awaits it. Pictures load on their own after the tiles are built, so the sheet can be
 * used before they arrive. The methods are read only while building; a tile keeps just its index.
 */
#include "store/order_payment_sheet.h"

#include "diagnostics/error_hooks.h"
#include "panel/json_record_reader.h"
#include "store/store_widgets.h"
#include "ui/dialog_route.h"
#include "ui/pressable_area.h"
#include "ui/remote_image_loader.h"
#include "ui/theme_access.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace solvane::store {
namespace {

constexpr int kSheetWidth = 420;
constexpr int kOrderPaymentSheetIconSide = 32;
constexpr qreal kIconRadius = 8;

// The method's picture, or the payment glyph until (or unless) it loads.
class MethodIcon : public QWidget {
public:
    explicit MethodIcon(const QString &address)
    {
        setFixedSize(kOrderPaymentSheetIconSide, kOrderPaymentSheetIconSide);
        // Without an address no request starts and the glyph stays.
        if (!address.isEmpty())
            diagnostics::runDetached(load(QUrl(address)));
    }
    bool hasPicture() const { return !m_picture.isNull(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), kIconRadius, kIconRadius);
        // The clip applies to both branches, so a square picture gets the same rounded corners as
        // the tinted glyph.
        painter.setClipPath(clip);
        if (hasPicture()) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(QRectF(rect()), m_picture);
            return;
        }
        const QColor primary = ui::appColorScheme().primary;
        QColor tint = primary;
        tint.setAlphaF(0.15f);
        painter.fillPath(clip, tint);
        painter.setPen(primary);
        // A point size of 0 asks Qt for its default size.
        painter.setFont(QFont(font().family(), 0, QFont::Bold));
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("¥"));
    }

private:
    // The address is taken by value: the caller's QUrl is a temporary that is gone once the load
    // suspends, and the coroutine needs its own copy.
    QCoro::Task<> load(QUrl url)
    {
        QPointer<MethodIcon> self(this);
        const std::optional<QImage> picture = co_await ui::RemoteImageLoader::instance().load(url);
        // The sheet may be closed before the picture arrives, hence the QPointer. An empty result
        // leaves m_picture null, and paintEvent goes on drawing the glyph.
        if (self && picture) {
            m_picture = *picture;
            update();
        }
    }

    QImage m_picture;
};

QWidget *methodTile(const util::Json &method, std::function<void()> onTap)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(12);
    // An icon that is missing or isn't a string becomes an empty address, which MethodIcon treats
    // as no picture.
    const QString icon = method.contains("icon") && method["icon"].is_string()
                             ? util::fromStd(method["icon"].get<std::string>())
                             : QString();
    layout->addWidget(new MethodIcon(icon));
    QLabel *name = plainLabel(OrderPaymentSheet::methodName(method), 15, 600);
    setLabelColor(name, ui::appPalette().textPrimaryColor());
    layout->addWidget(name, 1);
    QLabel *chevron = plainLabel(QStringLiteral("›"), 18);
    setLabelColor(chevron, ui::appPalette().textSecondaryColor());
    layout->addWidget(chevron);
    ui::PressableArea::Options options;
    options.onTap = std::move(onTap);
    // The whole tile is one pressable area, so it carries the method's name as its label for
    // assistive tools.
    options.semanticLabel = OrderPaymentSheet::methodName(method);
    options.borderRadius = 12;
    return new ui::PressableArea(row, options);
}

} // namespace

OrderPaymentSheet::OrderPaymentSheet(const QString &amountText, const QList<util::Json> &methods, QWidget *parent)
    : DialogFrame(new QWidget, parent)
{
    const auto &palette = ui::appPalette();
    auto *column = new QVBoxLayout(child());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto *header = new QHBoxLayout;
    QLabel *title = plainLabel(QStringLiteral("选择支付方式"), 18, 700);
    setLabelColor(title, palette.textPrimaryColor());
    header->addWidget(title, 1);
    QLabel *cross = plainLabel(QStringLiteral("✕"), 16);
    setLabelColor(cross, palette.textSecondaryColor());
    cross->setFixedSize(32, 32);
    cross->setAlignment(Qt::AlignCenter);
    ui::PressableArea::Options close;
    // An invalid QVariant means no choice, distinct from the index 0 of the first tile.
    close.onTap = [this] { closeWith(QVariant()); };
    close.semanticLabel = QStringLiteral("Close");
    close.borderRadius = 16;
    header->addWidget(new ui::PressableArea(cross, close));
    column->addLayout(header);

    QLabel *amount = plainLabel(QStringLiteral("订单金额: ¥") + amountText, 14);
    setLabelColor(amount, palette.textSecondaryColor());
    column->addWidget(amount);
    // i is captured by value, so each tile reports its own position: with three methods, a tap on
    // the last closes the sheet with 2. The caller must look it up in the same list.
    for (int i = 0; i < methods.size(); ++i)
        column->addWidget(methodTile(methods.at(i), [this, i] { closeWith(i); }));
}

// The width is fixed, and the height follows from what the content needs at that width.
QSize OrderPaymentSheet::sizeHint() const { return {kSheetWidth, heightForWidth(kSheetWidth)}; }

QString OrderPaymentSheet::methodName(const util::Json &method)
{
    // Also covers an entry that is no object. A name that isn't a string is shown in its text
    // form.
    if (!method.is_object() || !method.contains("name") || method["name"].is_null())
        return QStringLiteral("支付方式");
    return panel::JsonRecordReader::textForm(method["name"]);
}

// Does nothing when the sheet isn't inside a dialog route.
void OrderPaymentSheet::closeWith(const QVariant &result)
{
    if (ui::DialogRoute *route = ui::DialogRoute::enclosing(this))
        route->close(result);
}

} // namespace solvane::store
