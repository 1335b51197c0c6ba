// A WebSocket node's answer to the upgrade and the frames after it, as the
// core's WebSocket layer reads them: whatever a frame's head announces, the
// layer sets aside no more than it has received plus a read, hands on no
// more bytes than the node sent, and ends instead of waiting for ever.
#include "scripted_node.h"
#include "websocket_stream.h"

#include <fuzzer/FuzzedDataProvider.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace vexcore;
    FuzzedDataProvider input(data, size);
    const std::size_t readSize = input.ConsumeIntegralInRange<std::size_t>(1, 1 << 17);
    const std::size_t pieceSize = input.ConsumeIntegralInRange<std::size_t>(1, 1 << 16);
    // Most inputs start past the upgrade, so that the frames get the attention.
    std::string node = input.ConsumeBool() ? "HTTP/1.1 101 Switching Protocols\r\n\r\n" : "";
    node += input.ConsumeRemainingBytesAsString();

    asio::io_context &io = fuzz::fuzzIo();
    auto scripted = std::make_shared<fuzz::ScriptedNode>(io, node, pieceSize);
    auto stream = std::make_shared<WebSocketStream>(scripted, "node.test", "/ray");
    bool opened = false;
    std::error_code openError;
    stream->open([&](std::error_code error) {
        opened = true;
        openError = error;
    });
    io.run();
    io.restart();
    if (!opened)
        std::abort();
    if (openError)
        return 0;
    const std::string decoded = fuzz::readUntilEnd(io, *stream, readSize);
    if (decoded.size() > node.size())
        std::abort();
    return 0;
}
