/*
 * Pings a batch of nodes one by one through the core library's C function vex_ping.
 * latencyWorkerMain opens the library, looks the function up once and adds one result per job,
 * either a latency or a negative code. The library handle is a local that outlives the loop, which
 * keeps the function pointer valid for each call.
 */
#include "connection/latency_worker.h"

#include <QDir>
#include <QFile>

#include <cstdlib>
#include <cstring>

#include <dlfcn.h>

namespace solvane::connection {
namespace {

using PingFn = std::int64_t (*)(char *outboundJson, std::uint32_t timeoutMs);

// The worker's own handle to the library the bindings hold open; closing it
// only drops this reference.
class LibraryHandle {
public:
    explicit LibraryHandle(const QString &path)
    {
        // A bare or relative name would let the loader pick whatever it finds.
        if (!path.isEmpty() && QDir::isAbsolutePath(path))
            m_handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    }
    ~LibraryHandle()
    {
        if (m_handle)
            dlclose(m_handle);
    }
    // A copy would close the same handle a second time.
    LibraryHandle(const LibraryHandle &) = delete;
    LibraryHandle &operator=(const LibraryHandle &) = delete;

    PingFn ping() const { return m_handle ? reinterpret_cast<PingFn>(dlsym(m_handle, "vex_ping")) : nullptr; }

private:
    void *m_handle = nullptr;
};

qint64 pingOnce(PingFn ping, const QByteArray &outboundJson, std::uint32_t timeoutMs)
{
    // The extra byte is the terminating zero QByteArray keeps behind its data: 10 bytes of JSON
    // make a copy of 11.
    const std::size_t size = static_cast<std::size_t>(outboundJson.size()) + 1;
    char *text = static_cast<char *>(std::malloc(size));
    if (!text)
        return kLatencyPingFailed;
    std::memcpy(text, outboundJson.constData(), size);
    const qint64 answer = ping(text, timeoutMs);
    std::free(text);
    return answer;
}

} // namespace

void latencyWorkerMain(QPromise<LatencyResult> &reply, const LatencyBatchRequest &request)
{
    const LibraryHandle library(request.libraryPath);
    const PingFn ping = library.ping();
    for (const LatencyJob &job : request.jobs) {
        if (reply.isCanceled())
            return;
        // This value stands when the library or the function was not found. A job without JSON is
        // told apart first, so it reports kLatencyNoOutbound even then.
        qint64 answer = kLatencyLibraryUnavailable;
        if (!job.nodeConfigJson)
            answer = kLatencyNoOutbound;
        else if (ping)
            answer = pingOnce(ping, *job.nodeConfigJson, request.timeoutMs);
        reply.addResult(LatencyResult{job.index, answer});
    }
}

} // namespace solvane::connection
