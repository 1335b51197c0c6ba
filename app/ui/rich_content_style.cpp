/*
 * Gives parsed HTML and Markdown documents their final look by editing block, character, frame and
 * table formats. HTML gets a style sheet before parsing and finishHtmlDocument() afterwards;
 * Markdown gets everything from styleMarkdownDocument(). Both finishing functions run the same
 * stages: block formats first, then character formats, then boxes around code, then tables. The
 * helpers read a format, change a copy and write it back whole, so properties they do not touch
 * survive.
 */
#include "ui/rich_content_style.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <functional>
#include <optional>
#include <vector>

namespace solvane::ui {
namespace {

constexpr qreal kHtmlDefaultLineHeight = 1.6;
constexpr qreal kCodePadding = 12;
constexpr qreal kCodeBottomMargin = 8;
constexpr qreal kRuleMargin = 16;
constexpr qreal kCellPadding = 8;
constexpr qreal kMarkdownBlockSpacing = 8;
constexpr qreal kListItemSpacing = 4;
constexpr double kQuoteTextOpacity = 0.8;
// Indexed by heading level minus one, so the length of each table must match the level range its
// user checks: six here, four for HTML.
constexpr int kMarkdownHeadingSizes[] = {24, 20, 18, 16, 14, 12};
constexpr int kHtmlHeadingSizes[] = {24, 20, 18, 16};

// Alpha is written from 0 to 255 like the other channels, not as a fraction: black with alpha 16
// gives rgba(0,0,0,16).
QString cssRgba(const QColor &c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// Scales the alpha the colour already has: 0.5 faded by 0.8 becomes 0.4.
QColor faded(QColor color, double opacity)
{
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

QStringList monospaceFamilies()
{
    return {QStringLiteral("Menlo"), QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")};
}

bool isMonospace(const QTextCharFormat &format)
{
    if (format.fontFixedPitch())
        return true;
    // The style sheet gives code elements the Menlo family without marking them fixed pitch, so
    // the family names are checked too.
    const QStringList families = format.fontFamilies().toStringList();
    return families.contains(QStringLiteral("Menlo")) || families.contains(QStringLiteral("monospace"));
}

bool isCodeBlock(const QTextBlock &block)
{
    // Fenced Markdown code carries the fence property; preformatted text is recognised by its
    // unbreakable lines.
    const QTextBlockFormat format = block.blockFormat();
    return format.hasProperty(QTextFormat::BlockCodeFence) || format.nonBreakableLines();
}

// The property reads as 0 where it is absent, which means not quoted.
int quoteLevel(const QTextBlock &block) { return block.blockFormat().intProperty(QTextFormat::BlockQuoteLevel); }

// Rewrites character formats fragment by fragment; edits are collected first
// because changing a fragment invalidates the iteration.
void rewriteFragments(QTextDocument &document,
                      const std::function<bool(const QTextBlock &, QTextCharFormat &)> &rewrite)
{
    struct Edit {
        int position;
        int length;
        QTextCharFormat format;
    };
    std::vector<Edit> edits;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            QTextCharFormat format = it.fragment().charFormat();
            // An image is held by its character format, so image fragments are left alone.
            if (format.isImageFormat())
                continue;
            if (rewrite(block, format))
                edits.push_back({it.fragment().position(), it.fragment().length(), format});
        }
    }
    // Changing formats neither adds nor removes characters, so the collected positions stay right
    // through all edits.
    QTextCursor cursor(&document);
    for (const Edit &edit : edits) {
        cursor.setPosition(edit.position);
        cursor.setPosition(edit.position + edit.length, QTextCursor::KeepAnchor);
        // This replaces the whole format, which is why the callback is handed a full copy to
        // alter.
        cursor.setCharFormat(edit.format);
    }
}

// Replaces the block's whole format, so callers start from block.blockFormat() to keep the other
// properties.
void setBlockFormat(QTextDocument &document, const QTextBlock &block, const QTextBlockFormat &format)
{
    QTextCursor cursor(&document);
    cursor.setPosition(block.position());
    cursor.setBlockFormat(format);
}

// Block-level look shared by both kinds of text.
void styleBlocks(QTextDocument &document, std::optional<qreal> lineHeight, const RichContentColors &colors)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        // The engine takes a percentage: 1.6 becomes 160. Without a value the block keeps its own
        // line height.
        if (lineHeight)
            format.setLineHeight(*lineHeight * 100.0, QTextBlockFormat::ProportionalHeight);
        if (format.hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth)) {
            // The text engine draws the rule in the block's background colour.
            format.setBackground(colors.border);
            format.setTopMargin(kRuleMargin);
            format.setBottomMargin(kRuleMargin);
        }
        // Replaces the margin from parsing, by depth: a second-level quotation starts at 2 * 15 =
        // 30.
        if (const int level = quoteLevel(block); level > 0)
            format.setLeftMargin(kQuoteIndent * level);
        // The box drawn later brings the tint; a background here would add a second translucent
        // layer.
        if (isCodeBlock(block))
            format.clearBackground();
        setBlockFormat(document, block, format);
    }
}

// Consecutive code blocks go into one padded, tinted box.
void boxCodeBlocks(QTextDocument &document, const RichContentColors &colors)
{
    std::vector<std::pair<int, int>> runs; // first and last character of each run
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // Code inside a list item does not start a box of its own.
        if (!isCodeBlock(block) || block.textList())
            continue;
        // A block's length counts its separator, and the run stops before it. A block at 10
        // holding three characters has length 4 and ends at 13; a code block that follows at 14
        // extends the run.
        const int end = block.position() + qMax(0, block.length() - 1);
        const QTextBlock previous = block.previous();
        if (!runs.empty() && previous.isValid() && isCodeBlock(previous) &&
            previous.position() + previous.length() == block.position())
            runs.back().second = end;
        else
            runs.emplace_back(block.position(), end);
    }
    QTextFrameFormat box;
    box.setBackground(colors.codeBackground);
    box.setPadding(kCodePadding);
    box.setBottomMargin(kCodeBottomMargin);
    box.setBorder(0);
    // Inserting a frame adds characters and shifts all that follows. Working from the last run
    // back keeps the positions of the earlier runs valid.
    for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
        QTextCursor cursor(&document);
        cursor.setPosition(it->first);
        cursor.setPosition(it->second, QTextCursor::KeepAnchor);
        cursor.insertFrame(box);
    }
}

void styleTables(QTextFrame *frame, const RichContentColors &colors, bool boldHead)
{
    // A table is itself a frame, so the recursion also reaches tables nested in cells or in other
    // frames.
    for (QTextFrame *child : frame->childFrames()) {
        if (auto *table = qobject_cast<QTextTable *>(child)) {
            QTextTableFormat format = table->format();
            format.setBorder(1);
            format.setBorderBrush(colors.border);
            format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
            format.setBorderCollapse(true);
            format.setCellPadding(kCellPadding);
            format.setCellSpacing(0);
            table->setFormat(format);
            // Markdown asks for this; for HTML the th rule of the style sheet makes header cells
            // bold.
            if (boldHead && table->rows() > 0) {
                for (int column = 0; column < table->columns(); ++column) {
                    QTextTableCell cell = table->cellAt(0, column);
                    QTextCursor cursor = cell.firstCursorPosition();
                    cursor.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
                    QTextCharFormat bold;
                    bold.setFontWeight(QFont::Bold);
                    // Merging changes the weight alone, so links and inline code in the header
                    // keep their colours and families.
                    cursor.mergeCharFormat(bold);
                }
            }
        }
        styleTables(child, colors, boldHead);
    }
}

} // namespace

// The code and border colours are translucent, so they tint whatever background lies below: black
// at 16 and 32 of 255 in the light interface, white at 21 and 48 in the dark one.
RichContentColors richContentColors(bool isLight, const QColor &text, const QColor &link)
{
    return {text, link, isLight ? QColor(0, 0, 0, 16) : QColor(255, 255, 255, 21),
            isLight ? QColor(0, 0, 0, 32) : QColor(255, 255, 255, 48)};
}

QString htmlContentStyleSheet(const RichContentColors &c)
{
    QString sheet;
    sheet += QStringLiteral("body { margin: 0px; padding: 0px; }\n");
    sheet += QStringLiteral("p { margin-top: 0px; margin-bottom: 8px; }\n");
    sheet += QStringLiteral("a { color: %1; text-decoration: none; }\n").arg(cssRgba(c.link));
    // These sizes match kHtmlHeadingSizes, which finishHtmlDocument() applies again in pixels;
    // change the two together.
    sheet += QStringLiteral("h1 { font-size: 24px; font-weight: bold; margin-top: 16px; margin-bottom: 12px; }\n"
                            "h2 { font-size: 20px; font-weight: bold; margin-top: 14px; margin-bottom: 10px; }\n"
                            "h3 { font-size: 18px; font-weight: bold; margin-top: 12px; margin-bottom: 8px; }\n"
                            "h4 { font-size: 16px; font-weight: bold; margin-top: 10px; margin-bottom: 6px; }\n");
    sheet += QStringLiteral("ul, ol { margin-top: 0px; margin-left: 16px; margin-bottom: 8px; }\n"
                            "li { margin-top: 0px; margin-bottom: 4px; }\n");
    // isMonospace() looks for this family name to find code after parsing, so a new name is needed
    // there as well.
    sheet += QStringLiteral("code { font-family: Menlo; background-color: %1; }\n").arg(cssRgba(c.codeBackground));
    sheet += QStringLiteral("pre { margin-top: 0px; margin-bottom: 8px; }\n");
    // The left margin is zero because styleBlocks() sets the indent from the quotation level.
    sheet += QStringLiteral("blockquote { margin-top: 0px; margin-left: 0px; margin-right: 0px; margin-bottom: 8px;"
                            " color: %1; }\n")
                 .arg(cssRgba(faded(c.text, kQuoteTextOpacity)));
    sheet += QStringLiteral("table { border-width: 1px; border-style: solid; border-color: %1; }\n").arg(cssRgba(c.border));
    sheet += QStringLiteral("th { font-weight: bold; padding: 8px; background-color: %1; }\n").arg(cssRgba(c.codeBackground));
    sheet += QStringLiteral("td { padding: 8px; }\n");
    return sheet;
}

void finishHtmlDocument(QTextDocument &document, const TextStyle &style, const RichContentColors &colors)
{
    // HTML falls back to a line height of 1.6, whereas Markdown without one is left as parsed.
    styleBlocks(document, style.lineHeight.value_or(kHtmlDefaultLineHeight), colors);
    rewriteFragments(document, [](const QTextBlock &block, QTextCharFormat &format) {
        bool changed = false;
        // The engine sizes headings relative to the body; the table gives pixels.
        if (const int level = block.blockFormat().headingLevel(); level >= 1 && level <= 4) {
            // Point size and relative adjustment are removed so that the pixel size alone decides.
            // Level 3 takes index 2, 18 pixels; levels 5 and 6 keep the engine's size.
            format.clearProperty(QTextFormat::FontPointSize);
            format.clearProperty(QTextFormat::FontSizeAdjustment);
            format.setProperty(QTextFormat::FontPixelSize, kHtmlHeadingSizes[level - 1]);
            changed = true;
        }
        if (isMonospace(format)) {
            format.setFontFamilies(monospaceFamilies());
            changed = true;
        }
        return changed;
    });
    boxCodeBlocks(document, colors);
    styleTables(document.rootFrame(), colors, false);
}

void styleMarkdownDocument(QTextDocument &document, const TextStyle &style, const RichContentColors &colors)
{
    styleBlocks(document, style.lineHeight, colors);
    // Paragraphs, headings and quotations stand apart; list items sit closer.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        const qreal spacing = block.textList() ? kListItemSpacing : kMarkdownBlockSpacing;
        // Margins are only raised, so a rule keeps its 16. Code blocks are skipped, or gaps would
        // open between the lines of one box.
        if (format.bottomMargin() < spacing && !isCodeBlock(block)) {
            format.setBottomMargin(spacing);
            setBlockFormat(document, block, format);
        }
    }
    rewriteFragments(document, [&](const QTextBlock &block, QTextCharFormat &format) {
        bool changed = false;
        if (const int level = block.blockFormat().headingLevel(); level >= 1 && level <= 6) {
            format.clearProperty(QTextFormat::FontPointSize);
            format.clearProperty(QTextFormat::FontSizeAdjustment);
            format.setProperty(QTextFormat::FontPixelSize, kMarkdownHeadingSizes[level - 1]);
            format.setFontWeight(QFont::Bold);
            changed = true;
        }
        // Colour and underline are set here because Markdown does not go through the HTML style
        // sheet.
        if (format.isAnchor()) {
            format.setForeground(colors.link);
            format.setFontUnderline(false);
            changed = true;
        }
        if (isMonospace(format)) {
            format.setFontFamilies(monospaceFamilies());
            // Only inline code gets a background of its own; a code block is tinted by its box.
            if (!isCodeBlock(block))
                format.setBackground(colors.codeBackground);
            changed = true;
        }
        if (quoteLevel(block) > 0) {
            format.setFontItalic(true);
            // A link inside a quotation turns italic too, but keeps the link colour set above.
            if (!format.isAnchor())
                format.setForeground(faded(colors.text, kQuoteTextOpacity));
            changed = true;
        }
        return changed;
    });
    boxCodeBlocks(document, colors);
    styleTables(document.rootFrame(), colors, true);
}

} // namespace solvane::ui
