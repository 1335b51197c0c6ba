#pragma once

namespace solvane::net {

// The provider's service as a build knows it before anything is learned: an
// HTTPS origin. Key registration and bootstrap go there, and its host is the
// domain that certificate pinning covers. The panel's entry points start
// from it.
inline constexpr char kDefaultApiBaseUrl[] = "https://api.solvane.example";

} // namespace solvane::net
