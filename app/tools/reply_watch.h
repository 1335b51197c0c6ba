#pragma once

#include <QNetworkReply>
#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>

namespace solvane::platform {
class Timer;
}

namespace solvane::tools {

// Follows one reply of the platform HTTP client: the request gets
// connectLimit to go out and the response headers headerLimit after that,
// both on the application clock; a reply that misses either is aborted. A
// coroutine waits for the reply's next step with nextStep().
class ReplyWatch : public QObject {
    Q_OBJECT
public:
    ReplyWatch(QNetworkReply *reply, std::chrono::milliseconds connectLimit, std::chrono::milliseconds headerLimit);
    ~ReplyWatch() override;

    // Completes on the reply's next headers, data or end; at once when it has ended.
    QCoro::Task<> nextStep();
    bool headersArrived() const { return m_headersArrived; }
    // Why the reply failed: the missed limit, or the client's own text.
    QString failureText() const;

Q_SIGNALS:
    void stepped();

private:
    void onTimeout();
    void wake();

    QPointer<QNetworkReply> m_reply;
    std::chrono::milliseconds m_headerLimit;
    std::unique_ptr<platform::Timer> m_deadline;
    bool m_waiting = false;
    bool m_requestSent = false;
    bool m_headersArrived = false;
    QString m_missedLimit;
};

// The HTTP status of a reply whose headers arrived; 0 when there is none.
int httpStatus(const QNetworkReply &reply);

} // namespace solvane::tools
