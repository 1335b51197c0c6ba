#pragma once

// Raw access to a build of the stand-in core through its C interface, for the
// tests of the library itself and of what loads it.

#include "engine/vexcore_loopback.h"

#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

namespace solvane::test {

#ifdef SOLVANE_BIN_DIR
inline std::string standInLibraryPath() { return std::string(SOLVANE_BIN_DIR) + "/libvexcore.so"; }
#endif

#ifdef VEXCORE_VARIANTS_DIR
// A build of the stand-in with a changed interface (see tests/engine/extra.cmake).
inline std::string variantLibraryPath(const std::string &variant)
{
    return std::string(VEXCORE_VARIANTS_DIR) + "/" + variant + "/libvexcore.so";
}
#endif

// A loopback port that was free a moment ago.
inline std::uint16_t unusedLoopbackPort()
{
    SocketFd fd(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd.get(), reinterpret_cast<sockaddr *>(&address), sizeof address);
    socklen_t size = sizeof address;
    ::getsockname(fd.get(), reinterpret_cast<sockaddr *>(&address), &size);
    return ntohs(address.sin_port);
}

// The "p0" outbound of a Shadowsocks node on a loopback port.
inline std::string shadowsocksOutbound(std::uint16_t port, const std::string &method = "aes-128-gcm",
                                       const std::string &password = "secret")
{
    return R"({"c":"a4","s":{"m":")" + method + R"(","sv":[{"a":"127.0.0.1","p":)" + std::to_string(port)
        + R"(,"pw":")" + password + R"(","m":")" + method + R"(","ut":true}]},"t":"p0","ss":{"so":{"ki":30,"nd":true}}})";
}

// A compact configuration document as the client compiles it, with the given
// inbound ports, routing rules (a JSON list) and node outbound.
inline std::string compactConfig(std::uint16_t socksPort, std::uint16_t httpPort, const std::string &rules = "[]",
                                 const std::string &nodeOutbound = shadowsocksOutbound(8388))
{
    return R"({"L":{"lv":"warning"},"D":{"sv":["8.8.8.8","1.1.1.1","localhost"],"qs":"v4"},"I":[)"
           R"({"t":"b1","p":)" + std::to_string(socksPort)
        + R"(,"l":"127.0.0.1","c":"b1","s":{"au":"noauth","u":true},"sf":{"e":true,"dov":["http","tls"]}},)"
          R"({"t":"b2","p":)" + std::to_string(httpPort)
        + R"(,"l":"127.0.0.1","c":"b2","s":{},"sf":{"e":true,"dov":["http","tls"]}}],"O":[)"
        + nodeOutbound + R"(,{"c":"b3","t":"d0","s":{"ds":"ui"}},{"c":"b4","t":"x0"}],)"
          R"("R":{"ds":"as","rl":)" + rules
        + R"(},"P":{"ls":{"0":{"hs":4,"ci":300,"uo":5,"dlo":5,"bs":64}},"sy":{"su":false,"sd":false}}})";
}

class VexcoreLibrary {
public:
    explicit VexcoreLibrary(const std::string &path)
        : m_handle(::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
    {
        if (!m_handle)
            throw std::runtime_error("cannot open " + path);
    }

    template<typename Fn>
    Fn symbol(const char *name) const
    {
        return reinterpret_cast<Fn>(::dlsym(m_handle, name));
    }

    std::int32_t setup(const std::string &dir) const { return textCall("vex_setup", dir); }
    std::int32_t begin(const std::string &config) const { return textCall("vex_begin", config); }
    std::int32_t end() const { return symbol<std::int32_t (*)()>("vex_end")(); }
    std::int32_t state() const { return symbol<std::int32_t (*)()>("vex_state")(); }
    std::int64_t uploaded() const { return symbol<std::int64_t (*)()>("vex_qu")(); }
    std::int64_t downloaded() const { return symbol<std::int64_t (*)()>("vex_qd")(); }
    std::int64_t ping(const std::string &outbound, std::uint32_t timeoutMs) const
    {
        std::string copy = outbound;
        return symbol<std::int64_t (*)(char *, std::uint32_t)>("vex_ping")(copy.data(), timeoutMs);
    }
    std::optional<std::string> lastError() const { return textResult("vex_last_error"); }
    std::optional<std::string> accessLog() const { return textResult("vex_qlog"); }
    void halt() const { symbol<void (*)()>("vex_test_halt")(); }
    // Connections to host that later begins accept fail on purpose: before
    // their answer, or once relaying. An empty host clears them all.
    void faultSessions(const std::string &host, bool inRelay) const
    {
        std::string copy = host;
        symbol<void (*)(char *, std::int32_t)>("vex_test_fault_sessions")(copy.data(), inRelay ? 1 : 0);
    }

private:
    std::int32_t textCall(const char *name, const std::string &text) const
    {
        std::string copy = text;
        return symbol<std::int32_t (*)(char *)>(name)(copy.data());
    }

    std::optional<std::string> textResult(const char *name) const
    {
        char *text = symbol<char *(*)()>(name)();
        if (!text)
            return std::nullopt;
        std::string copy(text);
        symbol<void (*)(char *)>("vex_frs")(text);
        return copy;
    }

    void *m_handle;
};

} // namespace solvane::test
