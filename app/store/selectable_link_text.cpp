/*
 * Sizes a read-only text field by its content: heightForWidth measures the wrapped text and caps
 * it at m_maxLines lines, and sizeHint takes its height from there. The measuring copy must share
 * the shown document's font, margin and wrapping, or the two heights drift apart.
 */
#include "store/selectable_link_text.h"

#include "ui/app_theme.h"

#include <QAbstractTextDocumentLayout>
#include <QTextDocument>

#include <cmath>

namespace solvane::store {
namespace {

// Wide enough for a few characters; the layout gives it the dialog's width.
constexpr int kLinkTextMinimumWidth = 120;

} // namespace

SelectableLinkText::SelectableLinkText(const QString &text, int pixelSize, int maxLines, QWidget *parent)
    : QTextEdit(parent)
    , m_maxLines(maxLines)
{
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFont(ui::appFont(pixelSize));
    setWordWrapMode(QTextOption::WrapAnywhere);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    document()->setDocumentMargin(0);
    setPlainText(text);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Without this flag a layout would not ask heightForWidth.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void SelectableLinkText::setColor(const QColor &color)
{
    QPalette colors = palette();
    colors.setColor(QPalette::Text, color);
    setPalette(colors);
}

int SelectableLinkText::heightForWidth(int width) const
{
    // Laid out on a copy, so that asking does not disturb what is shown.
    QTextDocument probe;
    probe.setDefaultFont(font());
    probe.setDocumentMargin(0);
    // Carries the wrap-anywhere mode over; otherwise a long address would measure as a single
    // line.
    probe.setDefaultTextOption(document()->defaultTextOption());
    probe.setPlainText(toPlainText());
    // At least 1, because QTextDocument takes a width of -1 as no wrapping.
    probe.setTextWidth(std::max(1, width - 2 * frameWidth()));
    const int needed = int(std::ceil(probe.documentLayout()->documentSize().height()));
    const int limit = m_maxLines * fontMetrics().lineSpacing();
    // With three lines of 16 pixels allowed, text needing 80 gets 48 and scrolls.
    return std::min(needed, limit) + 2 * frameWidth();
}

QSize SelectableLinkText::sizeHint() const
{
    const int width = std::max(kLinkTextMinimumWidth, this->width());
    return {width, heightForWidth(width)};
}

QSize SelectableLinkText::minimumSizeHint() const { return {kLinkTextMinimumWidth, fontMetrics().lineSpacing()}; }

} // namespace solvane::store
