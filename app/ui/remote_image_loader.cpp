/*
 * Downloads a picture over https and decodes it, answering none on any failure. load() checks the
 * address, collects the body under a byte limit and a deadline, then has decodeImage() check the
 * dimensions on a worker thread. Callers reach a loader through instance(), which prefers an
 * installed one over the built-in network loader.
 */
#include "ui/remote_image_loader.h"

#include "platform/clock.h"

#include <QBuffer>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcoronetworkreply.h>

namespace solvane::ui {
namespace {

constexpr int kMaxRedirects = 5;
constexpr int kDecodeAllocationLimitMb = 128;

RemoteImageLoader *&installedLoader()
{
    static RemoteImageLoader *loader = nullptr;
    return loader;
}

} // namespace

RemoteImageLoader &RemoteImageLoader::instance()
{
    // Built on the first call, even if another loader is installed by then.
    static NetworkImageLoader *network = new NetworkImageLoader; // lives for the whole run
    return installedLoader() ? *installedLoader() : *network;
}

void RemoteImageLoader::setInstance(RemoteImageLoader *loader) { installedLoader() = loader; }

bool isFetchableImageUrl(const QUrl &url)
{
    return url.isValid() && url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
           !url.host().isEmpty();
}

std::optional<QImage> decodeImage(const QByteArray &bytes, int maxSide)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Qt keeps this limit for the whole process. A picture of 4096 by 4096 at 4 bytes a pixel
    // takes 64 MB and fits below it.
    reader.setAllocationLimit(kDecodeAllocationLimitMb);
    const QSize size = reader.size();
    // The header's size refuses a huge picture before its pixels are decoded. Some formats report
    // no size up front, so the decoded image is measured again below.
    if (size.isValid() && (size.width() > maxSide || size.height() > maxSide))
        return std::nullopt;
    QImage image = reader.read();
    if (image.isNull() || image.width() > maxSide || image.height() > maxSide)
        return std::nullopt;
    return image;
}

// m_ownNetwork is declared before m_network and so is initialised first; the second initialiser
// relies on that order.
NetworkImageLoader::NetworkImageLoader(QNetworkAccessManager *network, qint64 maxBytes)
    : m_ownNetwork(network ? nullptr : std::make_unique<QNetworkAccessManager>())
    , m_network(network ? network : m_ownNetwork.get())
    , m_maxBytes(maxBytes)
{
}

// Defined here because the header only forward-declares QNetworkAccessManager, and unique_ptr
// needs the full type to delete it.
NetworkImageLoader::~NetworkImageLoader() = default;

QCoro::Task<std::optional<QImage>> NetworkImageLoader::load(QUrl url)
{
    if (!isFetchableImageUrl(url))
        co_return std::nullopt;
    QNetworkRequest request(url);
    // Redirects may not leave https.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    QPointer<QNetworkReply> reply = m_network->get(request);
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> owner(reply.data(), [](QNetworkReply *r) {
        // This coroutine can resume from inside the reply's finished signal, so the reply is
        // deleted later by the event loop.
        r->deleteLater();
    });

    QByteArray body;
    bool tooLarge = false;
    const qint64 maxBytes = m_maxBytes;
    QObject context; // the connections below end with this frame
    // Aborting finishes the reply, which resumes this coroutine and ends the
    // frame these handlers live in: abort from the event loop, not from inside them.
    auto abortLater = [&] { QMetaObject::invokeMethod(reply.data(), &QNetworkReply::abort, Qt::QueuedConnection); };
    auto giveUp = [&] {
        // The flag lets the size checks queue one abort, however many of them fail.
        if (!tooLarge)
            abortLater();
        tooLarge = true;
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &context, [&] {
        // A declared length over the limit ends the download early. The header may be missing or
        // wrong, so the bytes are counted as well.
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > maxBytes)
            giveUp();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, &context, [&] {
        if (tooLarge) {
            reply->skip(reply->bytesAvailable());
            return;
        }
        // Reading at most one byte past the limit is enough to detect an overrun: with a limit of
        // 100 and 90 bytes held, 11 are asked for, and a body of 101 is too large.
        body += reply->read(maxBytes + 1 - body.size());
        if (body.size() > maxBytes)
            giveUp();
    });
    std::unique_ptr<platform::Timer> deadline = platform::Clock::instance().createTimer();
    QObject::connect(deadline.get(), &platform::Timer::timeout, &context, abortLater);
    // The deadline covers the whole download and is not extended when data arrives; decoding is
    // outside it.
    deadline->start(kTimeout, false);

    if (!reply->isFinished())
        co_await qCoro(reply.data()).waitForFinished();
    deadline->stop();
    if (!reply || tooLarge || reply->error() != QNetworkReply::NoError)
        co_return std::nullopt;
    // Takes what was still buffered when the reply finished, under the same limit.
    body += reply->read(maxBytes + 1 - body.size());
    if (body.size() > maxBytes)
        co_return std::nullopt;
    // Decoding a large picture takes a while: off the UI thread.
    co_return co_await QtConcurrent::run(decodeImage, body, kMaxImageSide);
}

} // namespace solvane::ui
