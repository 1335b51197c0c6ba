#include "net/http_worker_pool.h"

#include <QThreadPool>

#include <csignal>
#include <pthread.h>

namespace solvane::net {
namespace {
constexpr int kMaxNetworkWorkers = 16;
} // namespace

QThreadPool &networkWorkers()
{
    // Never destroyed: a transfer still running at exit must not hold the
    // process up in a static destructor.
    static QThreadPool *pool = [] {
        auto *created = new QThreadPool;
        created->setMaxThreadCount(kMaxNetworkWorkers);
        return created;
    }();
    return *pool;
}

void blockSigpipeInThisThread()
{
    thread_local bool blocked = false;
    if (blocked)
        return;
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    blocked = true;
}

} // namespace solvane::net
