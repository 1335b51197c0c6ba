/*
 * Shows a text in a widget that fits its kind: a QLabel for plain text, or a frameless text
 * browser over a ContentDocument for Markdown and HTML. RichContentView owns the text and style,
 * and rebuild throws the old content widget away and makes a new one whenever the text, the image
 * loader or the light/dark theme changes. The browser views never scroll by themselves: they
 * report the height their document needs at a width, and ask the layout to measure again when the
 * document, a picture or the width changes.
 */
#include "ui/rich_content_view.h"

#include "ui/app_theme.h"
#include "ui/content_document.h"
#include "ui/theme_access.h"

#include <QAbstractTextDocumentLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QVBoxLayout>

#include <cmath>

namespace solvane::ui {
namespace {

constexpr int kDefaultTextSize = 14;
constexpr int kFallbackWidth = 400;

QFont contentFont(const TextStyle &style)
{
    QFont font = style.applyTo(appFont(kDefaultTextSize));
    // A style without a pixel size gets the default again here, after applyTo, so the size is
    // always set in pixels.
    if (!style.pixelSize)
        font.setPixelSize(kDefaultTextSize);
    return font;
}

void setTextPalette(QWidget *widget, const QColor &text)
{
    // Works on a copy, so the roles not named here keep the values the widget already has.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, Qt::transparent);
    widget->setPalette(palette);
}

} // namespace

ContentTextView::ContentTextView(const TextStyle &style, const RichContentColors &colors, RemoteImageLoader *loader,
                                 QWidget *parent)
    : QTextBrowser(parent)
    , m_style(style)
    , m_colors(colors)
    , m_document(new ContentDocument(this, loader))
{
    // Without a margin the text starts at the widget's edge, in line with the plain text label,
    // and the height is that of the text alone.
    m_document->setDocumentMargin(0);
    m_document->setDefaultFont(contentFont(style));
    setDocument(m_document);
    // Both kinds of opening are off so that a click leaves the shown document in place and reaches
    // openContentLink through anchorClicked alone.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    // The text sits on the page: none of the input-field look of the theme.
    setStyleSheet(QStringLiteral("QTextBrowser { background: transparent; border: none; padding: 0px; }"));
    setTextPalette(this, colors.text);
    setTextInteractionFlags(Qt::TextBrowserInteraction);
    // Layouts ask for heightForWidth only when the size policy carries this flag.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(this, &QTextBrowser::anchorClicked, this, [](const QUrl &url) { openContentLink(url); });
    // A picture that arrives can change the height of the text, so the layout has to measure again
    // besides the repaint.
    connect(m_document, &ContentDocument::imageArrived, this, [this] {
        updateGeometry();
        viewport()->update();
    });
    connect(m_document, &QTextDocument::contentsChanged, this, &QWidget::updateGeometry);
}

// Lays the document out at the asked width, reads the height and puts the former width back, since
// layouts try widths the view may never get. The height is rounded up: 40.2 becomes 41, so the
// last line is not cut.
int ContentTextView::heightForWidth(int width) const
{
    QTextDocument *doc = document();
    const qreal previous = doc->textWidth();
    doc->setTextWidth(width);
    const int height = int(std::ceil(doc->size().height()));
    doc->setTextWidth(previous);
    return height;
}

QSize ContentTextView::sizeHint() const
{
    // Before the first layout there may be no width, and a height can't be worked out without one.
    const int width = this->width() > 0 ? this->width() : kFallbackWidth;
    return {width, heightForWidth(width)};
}

// Lets a layout make the view narrower than its longest word or a wide table.
QSize ContentTextView::minimumSizeHint() const { return {0, 0}; }

void ContentTextView::resizeEvent(QResizeEvent *event)
{
    QTextBrowser::resizeEvent(event);
    // A new width wraps the lines anew, so the hint that depends on it is out of date.
    updateGeometry();
}

void ContentTextView::paintEvent(QPaintEvent *event)
{
    QTextBrowser::paintEvent(event);
    // The text engine has no left border for quotations: draw their bars.
    QPainter painter(viewport());
    // Block rectangles are in document coordinates, while the painter works in those of the
    // viewport.
    const QPointF scroll(horizontalScrollBar()->value(), verticalScrollBar()->value());
    QAbstractTextDocumentLayout *layout = document()->documentLayout();
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        const int level = block.blockFormat().intProperty(QTextFormat::BlockQuoteLevel);
        if (level <= 0)
            continue;
        const QRectF box = layout->blockBoundingRect(block).translated(-scroll);
        if (!box.intersects(QRectF(event->rect())))
            continue;
        // One bar for each level of nesting: a block at level 2 gets bars at 0 and at
        // kQuoteIndent. They are as tall as the block, so they follow its wrapped lines.
        for (int l = 0; l < level; ++l)
            painter.fillRect(QRectF(l * kQuoteIndent, box.top(), kQuoteBarWidth, box.height()), m_colors.link);
    }
}

HtmlContentView::HtmlContentView(const QString &text, const TextStyle &style, const RichContentColors &colors,
                                 RemoteImageLoader *loader, QWidget *parent)
    : ContentTextView(style, colors, loader, parent)
{
    // QTextDocument applies its default style sheet while it parses HTML, so this must come before
    // setHtml.
    contentDocument()->setDefaultStyleSheet(htmlContentStyleSheet(colors));
    contentDocument()->setHtml(text);
    // Works on the parsed content, so it has to follow setHtml, which replaces whatever the
    // document held.
    contentDocument()->neutraliseImages();
    finishHtmlDocument(*contentDocument(), style, colors);
}

MarkdownContentView::MarkdownContentView(const QString &text, const TextStyle &style, const RichContentColors &colors,
                                         RemoteImageLoader *loader, QWidget *parent)
    : ContentTextView(style, colors, loader, parent)
{
    // Raw HTML inside Markdown stays text, as the Markdown view shows it.
    contentDocument()->setMarkdown(text, QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub |
                                                                         QTextDocument::MarkdownNoHTML));
    contentDocument()->neutraliseImages();
    styleMarkdownDocument(*contentDocument(), style, colors);
}

RichContentView::RichContentView(const QString &text, const TextStyle &style, const QColor &linkColor,
                                 QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_style(style)
    , m_linkColor(linkColor)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    rebuild();
    followTheme(this, [this] {
        // Colours are fixed when the content is built, so a change of brightness needs a rebuild;
        // other theme notices leave the content and its selection alone.
        if (isLightTheme() != m_builtForLight)
            rebuild();
    });
}

void RichContentView::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    rebuild();
}

void RichContentView::setImageLoader(RemoteImageLoader *loader)
{
    m_loader = loader;
    rebuild();
}

void RichContentView::rebuild()
{
    // Deleting the widget also takes it out of the layout. The pointer is cleared because an empty
    // text returns early, and content() must then give null.
    delete m_content;
    m_content = nullptr;
    m_type = detectRichContentType(m_text);
    m_builtForLight = isLightTheme();
    if (m_text.isEmpty()) {
        updateGeometry();
        return;
    }
    // A colour set in the style wins over the one from the theme.
    const QColor text = m_style.color.value_or(appPalette().textPrimaryColor());
    const RichContentColors colors = richContentColors(isLightTheme(), text, m_linkColor);
    switch (m_type) {
    case RichContentType::html:
        m_content = new HtmlContentView(m_text, m_style, colors, m_loader, this);
        break;
    case RichContentType::markdown:
        m_content = new MarkdownContentView(m_text, m_style, colors, m_loader, this);
        break;
    case RichContentType::plainText: {
        auto *label = new QLabel(this);
        // QLabel would otherwise guess the format by itself and might render markup that the
        // detector has judged to be plain text.
        label->setTextFormat(Qt::PlainText);
        label->setText(m_text);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        label->setFont(contentFont(m_style));
        setTextPalette(label, text);
        m_content = label;
        break;
    }
    }
    layout()->addWidget(m_content);
    updateGeometry();
}

} // namespace solvane::ui
