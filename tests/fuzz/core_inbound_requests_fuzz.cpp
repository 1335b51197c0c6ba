// What a client sends the core's inbound ports first: the SOCKS5 greeting and
// request, read as they arrive, and an HTTP proxy request head. A SOCKS5
// message never asks for more than the longest one can hold and reads the
// same however its bytes were split; an accepted HTTP request names a host
// and a port, and its destination is written for the node protocols as it
// was named, or refused when no node protocol can carry it.
#include "http_request_head.h"
#include "socks_request.h"
#include "target_address.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <stdexcept>

namespace {

using namespace vexcore;

// Checks a parse of the first seen bytes; the complete message's size when
// there is one.
template<typename Parse>
void checkSocksParse(const Parse &parse, std::size_t seen)
{
    switch (parse.status) {
    case SocksParse::Status::NeedMore:
        if (parse.size <= seen || parse.size > kMaxSocksMessage)
            std::abort();
        break;
    case SocksParse::Status::Complete:
        if (parse.size > seen || parse.size > kMaxSocksMessage)
            std::abort();
        break;
    case SocksParse::Status::Refused:
    case SocksParse::Status::Broken:
        break;
    }
}

// Parses bytes as the session reads them: as much as the last parse asked
// for, then again; the outcome must be the one of parsing them all at once.
template<typename Parse, typename Same>
void readSocksMessage(const std::string &bytes, Parse (*parse)(const std::uint8_t *, std::size_t), Same same)
{
    const auto *data = reinterpret_cast<const std::uint8_t *>(bytes.data());
    std::size_t have = 0;
    Parse step = parse(data, have);
    while (step.status == SocksParse::Status::NeedMore && step.size <= bytes.size()) {
        checkSocksParse(step, have);
        have = step.size;
        step = parse(data, have);
    }
    checkSocksParse(step, have);
    const Parse whole = parse(data, bytes.size());
    checkSocksParse(whole, bytes.size());
    if (step.status == SocksParse::Status::NeedMore) {
        if (whole.status != SocksParse::Status::NeedMore || whole.size != step.size)
            std::abort();
        return;
    }
    if (whole.status != step.status || whole.size != step.size || whole.refusal != step.refusal || !same(whole, step))
        std::abort();
}

void checkSocks(const std::string &bytes, bool request)
{
    if (!request) {
        readSocksMessage<SocksGreeting>(bytes, parseSocksGreeting, [](const SocksGreeting &a, const SocksGreeting &b) {
            return a.offersNoAuth == b.offersNoAuth;
        });
        return;
    }
    readSocksMessage<SocksRequest>(bytes, parseSocksRequest, [](const SocksRequest &a, const SocksRequest &b) {
        if (a.host.size() > kMaxHostNameSize)
            std::abort();
        return a.command == b.command && a.host == b.host && a.port == b.port;
    });
}

void checkAddressForm(const std::string &host, std::uint16_t port)
{
    if (!isCarriableHost(host)) {
        try {
            socksAddress(host, port);
        } catch (const std::invalid_argument &) {
            return;
        }
        std::abort();
    }
    const std::string socks = socksAddress(host, port);
    const std::string v = vAddress(host, port);
    // A name goes with its size; an address in its fixed form.
    if (socks[0] == 3 && (static_cast<std::uint8_t>(socks[1]) != host.size() || socks.size() != 2 + host.size() + 2))
        std::abort();
    if (socks.size() != v.size() || v.substr(0, 2) != socks.substr(socks.size() - 2))
        std::abort();
}

void checkHttp(const std::string &head)
{
    const auto request = parseHttpProxyRequest(head);
    if (!request)
        return;
    if (request->host.empty() || request->port == 0)
        std::abort();
    if (!request->tunnel) {
        const std::string &forward = request->forwardHead;
        if (forward.size() < 4 || forward.compare(forward.size() - 4, 4, "\r\n\r\n") != 0)
            std::abort();
    }
    checkAddressForm(request->host, request->port);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const auto kind = input.ConsumeIntegralInRange<int>(0, 2);
    const std::string bytes = input.ConsumeRemainingBytesAsString();
    if (kind == 2)
        checkHttp(bytes);
    else
        checkSocks(bytes, kind == 1);
    return 0;
}
