#pragma once

#include "byte_stream.h"
#include "node_outbound.h"
#include "upstream_connector.h"

#include <chrono>
#include <functional>

namespace vexcore {

using DialHandler = std::function<void(std::error_code, ByteStreamPtr)>;

// Opens a connection to host:port through the node: TCP to the node's server,
// then its TLS and WebSocket layers, then the protocol's request. Gives up
// with asio::error::timed_out once limit has passed. Every handler of the
// connection runs on executor.
void dialThroughNode(const asio::any_io_executor &executor, const NodeOutbound &node, const std::string &host, std::uint16_t port,
                     std::chrono::milliseconds limit, DialHandler done);

} // namespace vexcore
