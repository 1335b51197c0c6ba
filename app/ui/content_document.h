#pragma once

#include <QImage>
#include <QSet>
#include <QTextDocument>
#include <QUrl>

namespace solvane::ui {

class RemoteImageLoader;

// A document for text that came from outside. It never reads a local file or
// a resource of the application: pictures come only over https, through the
// image loader; every other picture address shows nothing, and style sheets
// that the text links to are not loaded.
class ContentDocument : public QTextDocument {
    Q_OBJECT
public:
    // loader is not owned; without one the process-wide loader is used.
    explicit ContentDocument(QObject *parent = nullptr, RemoteImageLoader *loader = nullptr);

    // Replaces the addresses of pictures that may not be fetched, so the text
    // engine has no file name to fall back to. Call after every setHtml/setMarkdown.
    void neutraliseImages();

    int pendingImageCount() const { return int(m_pending.size()); }

    // Stands in for a picture that is blocked or not loaded yet.
    static const QUrl &blockedImageUrl();

Q_SIGNALS:
    void imageArrived(const QUrl &url);

protected:
    QVariant loadResource(int type, const QUrl &name) override;

private:
    void fetch(const QUrl &url);

    RemoteImageLoader *m_loader;
    QSet<QUrl> m_requested;
    QSet<QUrl> m_pending;
};

// Whether a link in provider text may be opened: http and https with a host,
// and mailto with an address. Anything else (file, javascript, custom schemes,
// malformed addresses) is ignored.
bool isOpenableContentLink(const QUrl &url);
// What is opened for an openable link: the link itself, and for mailto only
// the address with its subject and body.
QUrl contentLinkToOpen(const QUrl &url);
// Opens the link through the URL launcher when it may be opened; answers
// whether it was handed over.
bool openContentLink(const QUrl &url);

} // namespace solvane::ui
