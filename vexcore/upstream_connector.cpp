/*
 * Opens a TCP connection under one time limit that covers both the name lookup and the connect.
 * Each pending handler shares ownership of one attempt object, which keeps it alive after
 * connectUpstream() returns. Success, failure and timeout all meet in finish(), where the first to
 * arrive decides the result and later ones do nothing.
 */
#include "upstream_connector.h"

#include <asio/connect.hpp>
#include <asio/steady_timer.hpp>

#include <memory>

namespace vexcore {
namespace {

struct ConnectAttempt : std::enable_shared_from_this<ConnectAttempt> {
    explicit ConnectAttempt(const asio::any_io_executor &executor)
        : executor(executor)
        , resolver(executor)
        , socket(executor)
        , timer(executor)
    {
    }

    // Runs once; whatever is still pending completes later as aborted and is ignored.
    void finish(std::error_code error)
    {
        if (finished)
            return;
        finished = true;
        timer.cancel();
        resolver.cancel();
        if (error) {
            std::error_code ignored;
            // After a timeout this is what aborts a connect still under way; cancelling the
            // resolver does not reach it.
            socket.close(ignored);
            done(error, tcp::socket(executor));
            return;
        }
        done(error, std::move(socket));
    }

    asio::any_io_executor executor;
    tcp::resolver resolver;
    tcp::socket socket;
    asio::steady_timer timer;
    ConnectHandler done;
    bool finished = false;
};

} // namespace

void connectUpstream(const asio::any_io_executor &executor, const std::string &host, std::uint16_t port,
                     std::chrono::milliseconds limit, ConnectHandler done)
{
    auto attempt = std::make_shared<ConnectAttempt>(executor);
    attempt->done = std::move(done);
    attempt->timer.expires_after(limit);
    attempt->timer.async_wait([attempt](std::error_code error) {
        // Cancelling the timer in finish() completes this wait with an error, which is no timeout.
        if (!error)
            attempt->finish(asio::error::timed_out);
    });
    // An address needs no lookup (which would cost a hop to the resolver's thread).
    std::error_code notAnAddress;
    const auto address = asio::ip::make_address(host, notAnAddress);
    if (!notAnAddress) {
        attempt->socket.async_connect(tcp::endpoint(address, port),
                                      [attempt](std::error_code connectError) { attempt->finish(connectError); });
        return;
    }
    attempt->resolver.async_resolve(
        host, std::to_string(port), tcp::resolver::numeric_service,
        [attempt](std::error_code error, const tcp::resolver::results_type &results) {
            // The timeout can win while a successful lookup is already queued; connecting then
            // would open the closed socket again.
            if (attempt->finished)
                return;
            if (error) {
                attempt->finish(error);
                return;
            }
            // Tries the resolved endpoints in turn until one accepts; they share what is left of
            // the limit.
            asio::async_connect(attempt->socket, results,
                                [attempt](std::error_code connectError, const tcp::endpoint &) {
                                    attempt->finish(connectError);
                                });
        });
}

} // namespace vexcore
