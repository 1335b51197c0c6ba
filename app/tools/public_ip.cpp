/*
 * Asks an echo service for the public IP address and gives its trimmed reply, or none on a network
 * error, a status other than 200, invalid UTF-8 or a blank body.
 */
#include "tools/public_ip.h"

#include "net/app_http_overrides.h"
#include "tools/reply_watch.h"

#include <QStringDecoder>

namespace solvane::tools {

QCoro::Task<std::optional<QString>> fetchPublicIp(ToolTargets targets)
{
    constexpr int kOk = 200;
    // Declared first, gone last: deleting the client forces its connections shut.
    const std::unique_ptr<QNetworkAccessManager> client(net::createPlatformHttpClient());
    const std::unique_ptr<QNetworkReply> reply(client->get(QNetworkRequest(targets.publicIpEchoUrl)));
    // The shorter of the two limits applies to connecting. Declared after the reply, the watch is
    // destroyed before it.
    ReplyWatch watch(reply.get(), std::min(targets.publicIpConnectLimit, targets.publicIpOpenLimit),
                     targets.publicIpHeaderLimit);
    while (!reply->isFinished())
        co_await watch.nextStep();
    if (reply->error() != QNetworkReply::NoError || httpStatus(*reply) != kOk)
        co_return std::nullopt;
    QStringDecoder decode(QStringDecoder::Utf8);
    // Converting to QString does the decoding, so hasError() means something only afterwards.
    const QString body = QString(decode(reply->readAll())).trimmed();
    if (decode.hasError() || body.isEmpty())
        co_return std::nullopt;
    co_return body;
}

} // namespace solvane::tools
