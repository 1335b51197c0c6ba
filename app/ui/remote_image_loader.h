#pragma once

#include <QByteArray>
#include <QImage>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace solvane::ui {

// Fetches the pictures that provider texts refer to. Only https addresses are
// fetched, and only up to a size limit; anything else answers none.
class RemoteImageLoader {
public:
    static constexpr qint64 kMaxImageBytes = 2 * 1024 * 1024;
    static constexpr int kMaxImageSide = 4096;
    static constexpr std::chrono::milliseconds kTimeout{15000};

    virtual ~RemoteImageLoader() = default;

    virtual QCoro::Task<std::optional<QImage>> load(QUrl url) = 0;

    static RemoteImageLoader &instance();
    // Installs a loader (not owned); nullptr restores the network loader.
    static void setInstance(RemoteImageLoader *loader);
};

// An https address with a host: the only kind of picture address fetched.
bool isFetchableImageUrl(const QUrl &url);

// Decodes a fetched picture; none when it is not a picture or larger than
// maxSide in either direction.
std::optional<QImage> decodeImage(const QByteArray &bytes, int maxSide);

// The loader over Qt's network access. It stands in until the application's
// shared HTTP client offers picture downloads.
class NetworkImageLoader : public RemoteImageLoader {
public:
    // network is not owned; without one the loader makes its own.
    explicit NetworkImageLoader(QNetworkAccessManager *network = nullptr, qint64 maxBytes = kMaxImageBytes);
    ~NetworkImageLoader() override;

    QCoro::Task<std::optional<QImage>> load(QUrl url) override;

private:
    std::unique_ptr<QNetworkAccessManager> m_ownNetwork;
    QNetworkAccessManager *m_network;
    qint64 m_maxBytes;
};

} // namespace solvane::ui
