#pragma once

#include "ui/text_style.h"

#include <QColor>
#include <QString>

class QTextDocument;

namespace solvane::ui {

// The colours a provider text is drawn in.
struct RichContentColors {
    QColor text;
    QColor link;
    QColor codeBackground;
    QColor border;
};

// Code and table colours for the light or dark interface.
RichContentColors richContentColors(bool isLight, const QColor &text, const QColor &link);

// Left room of one quotation level: the 3-pixel bar and 12 pixels of padding.
constexpr qreal kQuoteBarWidth = 3;
constexpr qreal kQuoteIndent = kQuoteBarWidth + 12;

// The style table given to the HTML engine before the text is parsed.
QString htmlContentStyleSheet(const RichContentColors &colors);

// What style sheets cannot say, applied to a parsed document: code blocks in
// padded boxes, tables, quotations, rules, monospace families, line height.
void finishHtmlDocument(QTextDocument &document, const TextStyle &style, const RichContentColors &colors);
// The Markdown style sheet applied to a parsed document.
void styleMarkdownDocument(QTextDocument &document, const TextStyle &style, const RichContentColors &colors);

} // namespace solvane::ui
