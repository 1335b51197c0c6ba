/*
 * Measures how long a node takes to bring back the first byte of a small HTTP answer. probeLatency
 * checks the outbound JSON, then runs an io_context of its own through dialling, writing and
 * reading, each step started by the handler of the one before. The call blocks its thread until
 * io.run has no work left. Request, stream and result are locals captured by reference, which
 * holds because no handler runs after io.run returns.
 */
#include "latency_probe.h"

#include "node_dialer.h"
#include "test_settings.h"

#include <asio/steady_timer.hpp>

#include <nlohmann/json.hpp>

#include <array>

namespace vexcore {
namespace {

struct ProbeTarget {
    std::string host = kProbeHost;
    std::uint16_t port = kProbePort;
};

ProbeTarget probeTarget()
{
    ProbeTarget target;
    const auto configured = testSetting("VEXCORE_TEST_PROBE");
    if (!configured)
        return target;
    const auto colon = configured->rfind(':');
    // A setting without a colon is ignored and the default target is used.
    if (colon == std::string::npos)
        return target;
    target.host = configured->substr(0, colon);
    target.port = static_cast<std::uint16_t>(std::stoi(configured->substr(colon + 1)));
    return target;
}

std::int64_t answerFor(std::error_code error)
{
    if (error == asio::error::timed_out || error == asio::error::operation_aborted)
        return kProbeTimedOut;
    if (error == asio::error::host_not_found || error == asio::error::host_not_found_try_again
        || error == asio::error::no_data)
        return kProbeUnresolved;
    return kProbeConnectFailed;
}

} // namespace

std::int64_t probeLatency(const std::string &outboundJson, std::chrono::milliseconds limit)
{
    // The last argument turns a syntax error into a discarded value instead of an exception.
    const nlohmann::json outbound = nlohmann::json::parse(outboundJson, nullptr, false);
    if (outbound.is_discarded() || !outbound.is_object())
        return kProbeInvalidOutbound;
    NodeOutbound node;
    try {
        node = parseNodeOutbound(outbound);
    } catch (const UnsupportedError &) {
        return kProbeUnsupported;
    } catch (const ConfigError &) {
        return kProbeInvalidOutbound;
    }

    const ProbeTarget target = probeTarget();
    asio::io_context io;
    asio::steady_timer deadline(io);
    // The answer that stands unless a handler stores another.
    std::int64_t answer = kProbeTimedOut;
    ByteStreamPtr stream;
    // One byte is enough, since only the moment of its arrival counts.
    std::array<char, 1> firstByte{};
    const std::string request = std::string("GET ") + kProbePath + " HTTP/1.1\r\nHost: " + target.host
        + "\r\nConnection: close\r\n\r\n";
    // Taken before dialling, so the result includes the time to connect through the node.
    const auto started = std::chrono::steady_clock::now();

    deadline.expires_after(limit);
    deadline.async_wait([&](std::error_code error) {
        // While dialling there is no stream yet, and the limit passed to dialThroughNode applies.
        // Later, closing the stream makes the pending operation fail, which ends the probe.
        if (!error && stream)
            stream->close();
    });
    dialThroughNode(io.get_executor(), node, target.host, target.port, limit, [&](std::error_code error, ByteStreamPtr opened) {
        if (error) {
            answer = answerFor(error);
            // Without this io.run would wait for the rest of the limit before returning.
            deadline.cancel();
            return;
        }
        stream = std::move(opened);
        stream->write(asio::buffer(request), [&](std::error_code writeError, std::size_t) {
            if (writeError) {
                answer = kProbeConnectFailed;
                deadline.cancel();
                stream->close();
                return;
            }
            stream->readSome(asio::buffer(firstByte), [&](std::error_code readError, std::size_t) {
                if (readError) {
                    // The deadline shows up here as a read error, so the clock tells the cases
                    // apart: with a limit of 5000 ms, an error after 300 ms is a failed
                    // connection, one after 5001 ms a timeout.
                    answer = std::chrono::steady_clock::now() - started >= limit ? kProbeTimedOut : kProbeConnectFailed;
                } else {
                    const auto took = std::chrono::steady_clock::now() - started;
                    // The cast cuts 0.4 ms to 0; raising it to 1 keeps every success positive,
                    // apart from the negative error answers.
                    answer = std::max<std::int64_t>(1, std::chrono::duration_cast<std::chrono::milliseconds>(took).count());
                }
                deadline.cancel();
                stream->close();
            });
        });
    });
    io.run();
    return answer;
}

} // namespace vexcore
