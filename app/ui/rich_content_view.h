#pragma once

#include "ui/rich_content_style.h"
#include "ui/rich_content_type.h"
#include "ui/text_style.h"

#include <QColor>
#include <QTextBrowser>
#include <QWidget>

class QLabel;

namespace solvane::ui {

class ContentDocument;
class RemoteImageLoader;

// A read-only, selectable view of a parsed provider text that is as tall as
// its text. Links open through the URL launcher when they may (see
// isOpenableContentLink); other links do nothing.
class ContentTextView : public QTextBrowser {
    Q_OBJECT
public:
    ContentDocument *contentDocument() const { return m_document; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    ContentTextView(const TextStyle &style, const RichContentColors &colors, RemoteImageLoader *loader,
                    QWidget *parent);
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

    TextStyle m_style;
    RichContentColors m_colors;

private:
    ContentDocument *m_document;
};

class HtmlContentView : public ContentTextView {
    Q_OBJECT
public:
    HtmlContentView(const QString &text, const TextStyle &style, const RichContentColors &colors,
                    RemoteImageLoader *loader = nullptr, QWidget *parent = nullptr);
};

class MarkdownContentView : public ContentTextView {
    Q_OBJECT
public:
    MarkdownContentView(const QString &text, const TextStyle &style, const RichContentColors &colors,
                        RemoteImageLoader *loader = nullptr, QWidget *parent = nullptr);
};

// Shows a text from the provider as plain text, Markdown or HTML, as
// detectRichContentType decides. An empty text shows nothing.
class RichContentView : public QWidget {
    Q_OBJECT
public:
    RichContentView(const QString &text, const TextStyle &style, const QColor &linkColor, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return m_text; }
    RichContentType contentType() const { return m_type; }
    // The view showing the text: a QLabel for plain text, a ContentTextView
    // otherwise, none for an empty text.
    QWidget *content() const { return m_content; }

    // Pictures are fetched through loader (not owned) instead of the process-wide one.
    void setImageLoader(RemoteImageLoader *loader);

private:
    void rebuild();

    QString m_text;
    TextStyle m_style;
    QColor m_linkColor;
    RichContentType m_type = RichContentType::plainText;
    QWidget *m_content = nullptr;
    RemoteImageLoader *m_loader = nullptr;
    bool m_builtForLight = false;
};

} // namespace solvane::ui
