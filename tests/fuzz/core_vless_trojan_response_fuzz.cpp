// What a VLESS or Trojan node sends back, as the core's streams read it: a
// VLESS answer's version and add-ons are dropped and every byte after them
// handed on; Trojan hands on every byte as it came.
#include "scripted_node.h"
#include "trojan_stream.h"
#include "vless_stream.h"

#include <fuzzer/FuzzedDataProvider.h>

namespace {

using namespace vexcore;

const std::array<std::uint8_t, 16> kVlessFuzzId = {0xb8, 0x31, 0x38, 0x1d, 0x63, 0x24, 0x4d, 0x53,
                                                   0xad, 0x4f, 0x8c, 0xda, 0x48, 0xb3, 0x08, 0x11};

// The bytes after a whole answer (version 0 and its add-ons), or none.
std::string afterVlessAnswer(const std::string &node)
{
    if (node.size() < 2 || node[0] != 0)
        return {};
    const std::size_t answer = 2 + static_cast<std::uint8_t>(node[1]);
    return node.size() < answer ? std::string() : node.substr(answer);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const bool trojan = input.ConsumeBool();
    const std::size_t readSize = input.ConsumeIntegralInRange<std::size_t>(1, 1 << 17);
    const std::size_t pieceSize = input.ConsumeIntegralInRange<std::size_t>(1, 1 << 16);
    const std::string node = input.ConsumeRemainingBytesAsString();

    asio::io_context &io = fuzz::fuzzIo();
    auto scripted = std::make_shared<fuzz::ScriptedNode>(io, node, pieceSize);
    std::string decoded;
    if (trojan) {
        auto stream = std::make_shared<TrojanStream>(scripted, io.get_executor(), "secret");
        stream->open("example.test", 443, [](std::error_code) {});
        // The client's first bytes take the header along.
        static const std::string kFirst = "GET / HTTP/1.1\r\n\r\n";
        stream->write(asio::buffer(kFirst), [](std::error_code, std::size_t) {});
        io.run();
        io.restart();
        decoded = fuzz::readUntilEnd(io, *stream, readSize);
        stream->close();
        io.run();
        if (decoded != node || scripted->written().find(kFirst) == std::string::npos)
            std::abort();
        return 0;
    }
    auto stream = std::make_shared<VlessStream>(scripted, kVlessFuzzId);
    stream->open("example.test", 443, [](std::error_code) {});
    io.run();
    io.restart();
    decoded = fuzz::readUntilEnd(io, *stream, readSize);
    if (decoded != afterVlessAnswer(node))
        std::abort();
    return 0;
}
