#include "trojan_stream.h"

#include "digest.h"
#include "target_address.h"

namespace vexcore {
namespace {

constexpr char kCommandConnect = 0x01;
const std::string kLineEnd = "\r\n";

} // namespace

TrojanStream::TrojanStream(ByteStreamPtr inner, const std::string &password)
    : LayeredStream(std::move(inner))
    , m_passwordHash(hexText(sha224(password)))
{
}

void TrojanStream::open(const std::string &host, std::uint16_t port, std::function<void(std::error_code)> done)
{
    auto header = std::make_shared<std::string>(m_passwordHash + kLineEnd + kCommandConnect + socksAddress(host, port)
                                                + kLineEnd);
    writeInner(header, 0, [done = std::move(done)](std::error_code error, std::size_t) { done(error); });
}

} // namespace vexcore
