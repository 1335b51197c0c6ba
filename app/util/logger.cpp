/*
 * Formats lines and hands them to one process-wide sink, or to stderr while none is set. One
 * non-recursive mutex is held while the sink is replaced and while it runs, so a sink must not
 * call Logger itself.
 */
#include "util/logger.h"

#include <cstdio>
#include <mutex>

namespace solvane::util {
namespace {

std::mutex &sinkMutex()
{
    static std::mutex mutex;
    return mutex;
}

Logger::Sink &currentSink()
{
    static Logger::Sink sink;
    return sink;
}

} // namespace

void Logger::setSink(Sink sink)
{
    std::lock_guard lock(sinkMutex());
    currentSink() = std::move(sink);
}

void Logger::write(const QString &tag, const QString &message)
{
    const QString line = QLatin1Char('[') + tag + QLatin1String("] ") + message;
    std::lock_guard lock(sinkMutex());
    if (currentSink()) {
        currentSink()(line);
        return;
    }
    const QByteArray utf8 = line.toUtf8();
    std::fprintf(stderr, "%s\n", utf8.constData());
}

} // namespace solvane::util
