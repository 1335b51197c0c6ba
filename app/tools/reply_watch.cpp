/*
 * Turns the signals of a network reply into steps a coroutine can await, and holds one timer that
 * covers first the connect phase, then the wait for headers. Each signal sets its flags or stops
 * the timer before wake() resumes the waiter, so the coroutine sees current state. Once headers
 * arrive, the timer stays off and limiting the body is up to the caller.
 */
#include "tools/reply_watch.h"

#include "platform/clock.h"

#include <qcoro/qcorosignal.h>

namespace solvane::tools {

ReplyWatch::ReplyWatch(QNetworkReply *reply, std::chrono::milliseconds connectLimit,
                       std::chrono::milliseconds headerLimit)
    : m_reply(reply)
    , m_headerLimit(headerLimit)
    , m_deadline(platform::Clock::instance().createTimer())
{
    connect(m_deadline.get(), &platform::Timer::timeout, this, &ReplyWatch::onTimeout);
    connect(reply, &QNetworkReply::requestSent, this, [this] {
        m_requestSent = true;
        // Headers may already be in, and restarting the timer then would abort a reply that kept
        // its limit.
        if (!m_headersArrived)
            m_deadline->start(m_headerLimit, false);
    });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
        m_headersArrived = true;
        m_deadline->stop();
        wake();
    });
    connect(reply, &QNetworkReply::readyRead, this, &ReplyWatch::wake);
    connect(reply, &QNetworkReply::finished, this, [this] {
        m_deadline->stop();
        wake();
    });
    m_deadline->start(connectLimit, false);
}

ReplyWatch::~ReplyWatch() = default;

QCoro::Task<> ReplyWatch::nextStep()
{
    if (!m_reply || m_reply->isFinished())
        co_return;
    m_waiting = true;
    co_await qCoro(this, &ReplyWatch::stepped);
}

void ReplyWatch::wake()
{
    // One wake per wait: a second queued resume would reach a wait that is over.
    if (!m_waiting)
        return;
    m_waiting = false;
    Q_EMIT stepped();
}

QString ReplyWatch::failureText() const
{
    if (!m_missedLimit.isEmpty())
        return m_missedLimit;
    return m_reply ? m_reply->errorString() : QStringLiteral("Request gone");
}

void ReplyWatch::onTimeout()
{
    // The text is set before abort(), which ends the reply and would otherwise leave only the
    // client's cancellation message for failureText().
    m_missedLimit = m_requestSent ? QStringLiteral("No response headers within %1 ms").arg(m_headerLimit.count())
                                  : QStringLiteral("Connection timed out");
    if (m_reply)
        m_reply->abort();
}

int httpStatus(const QNetworkReply &reply)
{
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

} // namespace solvane::tools
