#pragma once

#include "core_config.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vexcore {

// A node protocol or transport this core does not speak: the whole document
// is refused rather than carried some other way.
class UnsupportedError : public ConfigError {
public:
    using ConfigError::ConfigError;
};

enum class NodeProtocol { Shadowsocks, Trojan, Vless, Vmess };
enum class ShadowsocksCipher { Aes128Gcm, Aes256Gcm, Chacha20Poly1305 };
enum class VmessCipher { Aes128Gcm, Chacha20Poly1305 };

struct TlsOptions {
    bool enabled = false;
    std::string serverName; // empty: the server's address
    std::vector<std::string> alpn;
    bool allowInsecure = false;
};

struct WebSocketOptions {
    bool enabled = false;
    std::string path = "/";
    std::string host; // empty: the server's address
};

// Everything needed to open a connection through one node outbound.
struct NodeOutbound {
    NodeProtocol protocol = NodeProtocol::Shadowsocks;
    std::string server;
    std::uint16_t port = 0;
    std::string password;            // Shadowsocks, Trojan
    std::array<std::uint8_t, 16> id{}; // VLESS, VMess
    ShadowsocksCipher ssCipher = ShadowsocksCipher::Aes128Gcm;
    VmessCipher vmessCipher = VmessCipher::Aes128Gcm;
    TlsOptions tls;
    WebSocketOptions webSocket;
};

// Reads one outbound object of the "p0" kind. Throws UnsupportedError naming
// what this core cannot carry, ConfigError for a malformed object.
NodeOutbound parseNodeOutbound(const nlohmann::json &outbound);

} // namespace vexcore
