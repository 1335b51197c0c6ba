#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vexcore {

// Byte strings in and out; the small one-shot hashes and derivations the node
// protocols need.
std::string md5(const std::string &data);
std::string sha224(const std::string &data);
std::string sha256(const std::string &data);
std::string hmacSha256(const std::string &key, const std::string &data);
std::string hkdfSha1(const std::string &key, const std::string &salt, const std::string &info, std::size_t size);
std::string hexText(const std::string &bytes);
std::string randomBytes(std::size_t size);
// One AES-128 block (16 bytes) encrypted with key (16 bytes), no chaining.
std::string aes128EncryptBlock(const std::string &key, const std::string &block);
std::uint32_t crc32(const std::string &data);

} // namespace vexcore
