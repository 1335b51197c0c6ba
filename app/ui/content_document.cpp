/*
 * Lets a rich text document show remote pictures without blocking its layout, and decides which of
 * its links may be opened outside. A layout asks loadResource for a picture, gets a transparent
 * placeholder at once, and fetch queues the download; on arrival the real picture replaces the
 * placeholder and the text is laid out again. neutraliseImages works on the text present when it
 * is called, so images inserted later need another call. The link functions keep no state and
 * check the address before trimming it.
 */
#include "ui/content_document.h"

#include "platform/url_launcher.h"
#include "ui/remote_image_loader.h"

#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QUrlQuery>

namespace solvane::ui {
namespace {

QImage placeholderImage()
{
    QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Runs one fetch; the document may be gone by the time the picture arrives.
QCoro::Task<> fetchInto(QPointer<ContentDocument> document, RemoteImageLoader *loader, QUrl url,
                        std::function<void(const QUrl &, const std::optional<QImage> &)> deliver)
{
    std::optional<QImage> image;
    try {
        image = co_await loader->load(url);
    } catch (...) {
        // A thrown error counts as no picture, so deliver still runs and takes the address off the
        // pending set.
        image.reset();
    }
    // deliver holds a plain pointer to the document, so it may be called only after this check.
    if (document)
        deliver(url, image);
}

} // namespace

ContentDocument::ContentDocument(QObject *parent, RemoteImageLoader *loader)
    : QTextDocument(parent)
    , m_loader(loader)
{
    // A process-wide resource provider must not answer for this document either.
    setResourceProvider([](const QUrl &) { return QVariant(); });
}

const QUrl &ContentDocument::blockedImageUrl()
{
    static const QUrl url(QStringLiteral("solvane-content:blocked-image"));
    return url;
}

void ContentDocument::neutraliseImages()
{
    for (QTextBlock block = begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextCharFormat format = fragment.charFormat();
            if (!format.isImageFormat())
                continue;
            QTextImageFormat image = format.toImageFormat();
            if (isFetchableImageUrl(QUrl(image.name())))
                continue;
            image.setName(blockedImageUrl().toString());
            QTextCursor cursor(this);
            cursor.setPosition(fragment.position());
            // The selection spans the whole fragment, since adjacent images with the same format
            // can share one.
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.setCharFormat(image);
        }
    }
}

QVariant ContentDocument::loadResource(int type, const QUrl &name)
{
    // An empty string is still a valid variant, which answers the request without loading
    // anything.
    if (type != QTextDocument::ImageResource)
        return QString(); // linked style sheets stay unloaded
    if (isFetchableImageUrl(name))
        fetch(name);
    return placeholderImage();
}

void ContentDocument::fetch(const QUrl &url)
{
    // Layouts can ask for the same picture repeatedly before it arrives. The address also stays in
    // this set after a failed fetch, so a broken picture is not requested again at each layout.
    if (m_requested.contains(url))
        return;
    m_requested.insert(url);
    m_pending.insert(url);
    RemoteImageLoader *loader = m_loader ? m_loader : &RemoteImageLoader::instance();
    auto deliver = [this](const QUrl &arrived, const std::optional<QImage> &image) {
        m_pending.remove(arrived);
        if (!image)
            return;
        QImage shown = *image;
        const qreal width = textWidth();
        // textWidth is negative while no width is set, and the picture then keeps its size.
        // Otherwise it is only ever shrunk: 1200 x 600 in a text width of 400 becomes 400 x 200.
        if (width > 0 && shown.width() > width)
            shown = shown.scaledToWidth(int(width), Qt::SmoothTransformation);
        addResource(QTextDocument::ImageResource, arrived, shown);
        // The layout was computed with the 1 x 1 placeholder, so the whole text is marked for a
        // new one, after the resource is in place.
        markContentsDirty(0, characterCount());
        Q_EMIT imageArrived(arrived);
    };
    // Asked for in the middle of a layout: start once the layout is done.
    QMetaObject::invokeMethod(
        this, [this, loader, url, deliver] { fetchInto(QPointer<ContentDocument>(this), loader, url, deliver); },
        Qt::QueuedConnection);
}

bool isOpenableContentLink(const QUrl &url)
{
    if (!url.isValid() || url.isRelative())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return !url.host().isEmpty();
    // A mail link has no host; its recipient is in the path, so that is the part that must not be
    // empty.
    if (scheme == QLatin1String("mailto"))
        return !url.path().isEmpty();
    return false;
}

QUrl contentLinkToOpen(const QUrl &url)
{
    if (url.scheme().toLower() != QLatin1String("mailto"))
        return url;
    // A mail link of the provider's text fills in the address, subject and
    // text; anything else it asks for (attach=, cc, bcc, other headers) is
    // dropped: an attachment could name a file of this computer.
    QUrlQuery kept;
    // Values stay percent-encoded on the way through: a subject of A%26B keeps its %26, which
    // decoded would be an ampersand and split the query.
    for (const auto &[name, value] : QUrlQuery(url).queryItems(QUrl::FullyEncoded)) {
        const QString field = name.toLower();
        if (field == QLatin1String("subject") || field == QLatin1String("body"))
            kept.addQueryItem(field, value);
    }
    QUrl mail = url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment);
    if (!kept.isEmpty())
        mail.setQuery(kept);
    return mail;
}

bool openContentLink(const QUrl &url)
{
    if (!isOpenableContentLink(url))
        return false;
    // True means that the link was accepted and passed on; the launcher's outcome is not reported.
    platform::UrlLauncher::instance().openExternal(contentLinkToOpen(url));
    return true;
}

} // namespace solvane::ui
