/*
 * Supplies the small parts the store pages are built from: labels, chips, elided text, icon tiles,
 * headings, card bodies and the text shown for a failure. The custom widgets measure themselves in
 * sizeHint or heightForWidth and draw in paintEvent, so both sides have to use the same font and
 * constants. Chip and IconTile get their background from paintTintedBox. Theme colours are read
 * once, when a widget is built, so a theme change shows only in newly built widgets or after a
 * colour is set again.
 */
#include "store/store_widgets.h"

#include "diagnostics/error_hooks.h"
#include "panel/encrypted_http_exception.h"
#include "panel/tern_v2_core_api.h"
#include "ui/app_theme.h"
#include "ui/glass_card.h"
#include "ui/theme_access.h"
#include "ui/toast.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace solvane::store {
namespace {

constexpr int kChipTextSize = 12;
constexpr int kChipPaddingX = 10;
constexpr int kChipPaddingY = 4;
constexpr int kDotSize = 6;
constexpr int kDotGap = 6;
constexpr qreal kTileFillOpacity = 0.15;
// A tile of side 40 gets a glyph of 22 with a margin of 9 on each side.
constexpr qreal kTileGlyphShare = 0.55;

// Shared by sizeHint and paintEvent; with two different fonts the text would no longer fit the
// measured chip.
QFont chipFont() { return ui::appFont(kChipTextSize, 600); }

} // namespace

QLabel *plainLabel(const QString &text, int pixelSize, int weight, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // QLabel guesses the format by default and would render text that looks like HTML, so plain
    // text is fixed before the text is set.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(ui::appFont(pixelSize, weight));
    return label;
}

void setLabelColor(QLabel *label, const QColor &color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

QString failureMessage(std::exception_ptr error)
{
    // Rethrowing is how the type behind an exception_ptr is found. The pointer must hold an
    // exception, as rethrowing a null one is undefined.
    try {
        std::rethrow_exception(error);
    } catch (const panel::EncryptedHttpException &refusal) {
        return refusal.message();
    } catch (const panel::CoreApiException &refusal) {
        return refusal.message();
    } catch (...) {
        return failureText(std::current_exception());
    }
}

QString failureText(std::exception_ptr error) { return diagnostics::describeException(error); }

Chip::Chip(const QString &text, const QColor &color, qreal fillOpacity, bool withDot, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_color(color)
    , m_ink(color)
    , m_fillOpacity(fillOpacity)
    , m_withDot(withDot)
{
    // Fixed both ways, so a row leaves the chip at its sizeHint instead of stretching it.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The text is painted, not held by a child label, so assistive tools learn it from this name.
    setAccessibleName(text);
}

void Chip::setInk(const QColor &ink)
{
    // Only the text changes colour; the fill and the dot stay in m_color. The size does not depend
    // on it, so a repaint is enough.
    m_ink = ink;
    update();
}

QSize Chip::sizeHint() const
{
    const QFontMetrics metrics(chipFont());
    const int dot = m_withDot ? kDotSize + kDotGap : 0;
    // Text 40 wide with a dot gives 40 + 12 + 20 = 72; without the dot it is 60.
    return {metrics.horizontalAdvance(m_text) + dot + 2 * kChipPaddingX, metrics.height() + 2 * kChipPaddingY};
}

void Chip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintTintedBox(painter, QRectF(rect()), m_color, m_fillOpacity, height() / 2.0);
    // paintTintedBox restores the painter, its pen included, so the outline has to be switched off
    // again for the dot.
    painter.setPen(Qt::NoPen);
    int x = kChipPaddingX;
    if (m_withDot) {
        painter.setBrush(m_color);
        painter.drawEllipse(QRectF(x, (height() - kDotSize) / 2.0, kDotSize, kDotSize));
        x += kDotSize + kDotGap;
    }
    painter.setPen(m_ink);
    painter.setFont(chipFont());
    painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, m_text);
}

// The third argument is the line count here but the weight in the longer overload.
ElidedText::ElidedText(const QString &text, int pixelSize, int maxLines, QWidget *parent)
    : ElidedText(text, pixelSize, 400, maxLines, parent)
{
}

ElidedText::ElidedText(const QString &text, int pixelSize, int weight, int maxLines, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_font(ui::appFont(pixelSize, weight))
    , m_maxLines(maxLines)
    , m_color(ui::appPalette().textSecondaryColor())
{
    setAccessibleName(text);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ElidedText::setColor(const QColor &color)
{
    m_color = color;
    update();
}

QSize ElidedText::sizeHint() const
{
    const QFontMetrics metrics(m_font);
    // The preferred width stops at 400, so text 900 wide asks for 400 and wraps or is cut from
    // there.
    return {std::min(metrics.horizontalAdvance(m_text), 400), metrics.lineSpacing()};
}

QSize ElidedText::minimumSizeHint() const { return {0, QFontMetrics(m_font).lineSpacing()}; }

int ElidedText::heightForWidth(int width) const
{
    // Has to make the same elideToLines call as paintEvent, or the reserved height would not match
    // the lines drawn. At least one line is reserved even if none comes back.
    const int lines = int(ui::elideToLines(m_text, m_font, width, m_maxLines).size());
    return std::max(1, lines) * QFontMetrics(m_font).lineSpacing();
}

void ElidedText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(m_font);
    painter.setPen(m_color);
    const int lineHeight = QFontMetrics(m_font).lineSpacing();
    int y = 0;
    for (const QString &line : ui::elideToLines(m_text, m_font, width(), m_maxLines)) {
        painter.drawText(QRect(0, y, width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += lineHeight;
    }
}

IconTile::IconTile(ui::AppIcon icon, const QColor &color, int side, QWidget *parent)
    : QWidget(parent)
    , m_icon(icon)
    , m_color(color)
    , m_side(side)
{
    setFixedSize(side, side);
}

void IconTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintTintedBox(painter, QRectF(rect()), m_color, kTileFillOpacity, m_side / 4.0);
    const qreal glyph = m_side * kTileGlyphShare;
    const QRectF box((m_side - glyph) / 2, (m_side - glyph) / 2, glyph, glyph);
    ui::paintAppIcon(painter, box, m_icon, m_color);
}

QLabel *sectionHeading(const QString &text, int pixelSize)
{
    QLabel *label = plainLabel(text, pixelSize, 700);
    setLabelColor(label, ui::appPalette().textPrimaryColor());
    return label;
}

void paintTintedBox(QPainter &painter, const QRectF &box, QColor color, qreal opacity, qreal radius)
{
    // Replaces the colour's own alpha rather than multiplying it; color is a copy, so the caller's
    // value is untouched.
    color.setAlphaF(float(opacity));
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRoundedRect(box, radius, radius);
    painter.restore();
}

QVBoxLayout *bodyColumn(QWidget *body, int spacing)
{
    // Installs the column as body's layout, so body must not have a layout yet; body then owns it.
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return column;
}

QWidget *paddedPanel(QWidget *body, int padding)
{
    ui::GlassPanel::Options options;
    options.padding = QMargins(padding, padding, padding, padding);
    return new ui::GlassPanel(body, options);
}

} // namespace solvane::store
