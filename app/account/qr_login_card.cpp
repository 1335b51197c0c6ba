/*
 * Paints a white rounded square and stacks three centred faces on it, one visible at a time. The
 * stacked layout's current index is the only record of which face shows: the show methods set it
 * and the query methods read it. Both rely on the order in which the constructor adds the pages: 0
 * spinner, 1 placeholder, 2 code.
 */
#include "account/qr_login_card.h"

#include "ui/glyph_view.h"
#include "ui/qr_code_view.h"

#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace solvane::account {
namespace {

constexpr qreal kCardRadius = 16;
constexpr int kSpinnerDiameter = 36;
constexpr qreal kQrLoginCardSpinnerStroke = 3;
constexpr int kPlaceholderAlpha = 60;

// Three finder squares and a few modules: what a code will look like.
class QrPlaceholderGlyph : public QWidget {
public:
    explicit QrPlaceholderGlyph(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setFixedSize(QrLoginCard::kPlaceholderSide, QrLoginCard::kPlaceholderSide);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The drawing sits on a 7 by 7 grid. A finder takes three units, so finders at 0 and 4
        // leave one free unit between them.
        const qreal unit = width() / 7.0;
        const QColor ink(0, 0, 0, kPlaceholderAlpha);
        const auto finder = [&](qreal x, qreal y) {
            painter.setPen(QPen(ink, unit * 0.5));
            painter.setBrush(Qt::NoBrush);
            // A pen straddles the edge it draws. The quarter-unit inset keeps the half-unit stroke
            // inside the three-unit square: it covers 0 to 0.5 and 2.5 to 3.
            painter.drawRect(QRectF(x + unit * 0.25, y + unit * 0.25, unit * 2.5, unit * 2.5));
            painter.setPen(Qt::NoPen);
            painter.setBrush(ink);
            painter.drawRect(QRectF(x + unit, y + unit, unit, unit));
        };
        finder(0, 0);
        finder(unit * 4, 0);
        finder(0, unit * 4);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        for (const QPointF cell : {QPointF(4, 4), QPointF(6, 4), QPointF(5, 5), QPointF(4, 6), QPointF(6, 6)})
            painter.drawRect(QRectF(cell.x() * unit, cell.y() * unit, unit, unit));
    }
};

} // namespace

QrLoginCard::QrLoginCard(QWidget *parent)
    : QWidget(parent)
    , m_stack(new QStackedLayout(this))
    , m_spinner(new ui::ProgressRing(kSpinnerDiameter, kQrLoginCardSpinnerStroke))
    , m_placeholder(new QrPlaceholderGlyph)
    , m_code(new ui::QrCodeView(QString(), ui::QrCodeView::Level::low, kQuietMargin))
{
    setFixedSize(kSide, kSide);
    // A fixed grey, since the card does not follow the theme.
    m_spinner->setColor(QColor(0x60, 0x60, 0x60));
    m_code->setFixedSize(kCodeSide, kCodeSide);
    // This order fixes the page indices used below. The stacked layout stretches its page over the
    // card, so a holder takes the stretch and keeps the face centred. The layouts also give the
    // parentless widgets their parents.
    for (QWidget *face : {static_cast<QWidget *>(m_spinner), m_placeholder, static_cast<QWidget *>(m_code)}) {
        auto *holder = new QWidget;
        auto *centre = new QVBoxLayout(holder);
        centre->setContentsMargins(0, 0, 0, 0);
        centre->addWidget(face, 0, Qt::AlignCenter);
        m_stack->addWidget(holder);
    }
    showPlaceholder();
}

void QrLoginCard::showSpinner() { m_stack->setCurrentIndex(0); }

void QrLoginCard::showPlaceholder() { m_stack->setCurrentIndex(1); }

void QrLoginCard::showCode(const QString &content)
{
    // Nothing here clears this text when another face is shown.
    m_code->setText(content);
    m_stack->setCurrentIndex(2);
}

bool QrLoginCard::showsCode() const { return m_stack->currentIndex() == 2; }

bool QrLoginCard::showsSpinner() const { return m_stack->currentIndex() == 0; }

void QrLoginCard::paintEvent(QPaintEvent *)
{
    // White in both themes: a scanner reads dark modules on a light ground.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(rect()), kCardRadius, kCardRadius);
}

} // namespace solvane::account
