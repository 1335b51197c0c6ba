// The client's own cost per panel action: encrypting and signing the envelope,
// and verifying and decrypting the reply. Network time is not part of it.
#include "panel/encrypted_query_codec.h"

#include "bench_run.h"

#include <benchmark/benchmark.h>

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <string>

namespace {

using namespace solvane;
namespace codec = panel::query_codec;

constexpr qint64 kNow = 1'700'000'000;

QByteArray sessionKey() { return QByteArray(32, '\x5a'); }

util::Json envelope()
{
    return {{"v", 2},
            {"a", "user.info"},
            {"p", {{"email", "someone@example.test"}, {"password", "correct horse battery staple"}}},
            {"s", std::string(64, 'a')},
            {"t", kNow}};
}

// A reply of about the given size, like a user record or a plan list.
util::Json reply(size_t bytes)
{
    util::Json items = util::Json::array();
    while (items.dump().size() < bytes)
        items.push_back({{"id", items.size()}, {"name", "套餐 Plan"}, {"price", 1999}, {"traffic", 107374182400LL}});
    return {{"c", 0}, {"m", "ok"}, {"d", {{"items", items}}}};
}

void EncryptAndSignEnvelope(benchmark::State &state)
{
    const util::Json plain = envelope();
    for (auto _ : state)
        benchmark::DoNotOptimize(codec::encryptEnvelope(plain, sessionKey(), kNow));
}
BENCHMARK(EncryptAndSignEnvelope);

void VerifyAndDecryptReply(benchmark::State &state)
{
    const util::Json answer = codec::encryptEnvelope(reply(size_t(state.range(0))), sessionKey(), kNow);
    for (auto _ : state)
        benchmark::DoNotOptimize(codec::decryptResponse(answer, sessionKey(), kNow));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
// Reply sizes; a smoke run takes the smallest, since building the large
// replies costs far more than decoding them in a sanitizer build.
void replySizes(benchmark::internal::Benchmark *benchmark)
{
    for (const int64_t size : {256, 4096, 65536, 262144}) {
        benchmark->Arg(size);
        if (solvane::bench::smokeRun())
            return;
    }
}
BENCHMARK(VerifyAndDecryptReply)->Apply(replySizes);

// The baseline: the same steps straight on OpenSSL, with no checks of form and
// no text conversions: decode the three fields, hash the key, sign, decrypt.
std::string plainBase64Decode(const std::string &text)
{
    std::string bytes(text.size() / 4 * 3, '\0');
    const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char *>(bytes.data()),
                                       reinterpret_cast<const unsigned char *>(text.data()), int(text.size()));
    const size_t padding = text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
    bytes.resize(size_t(length) - padding);
    return bytes;
}

std::string plainVerifyAndDecrypt(const util::Json &answer, const QByteArray &key)
{
    const auto &data = answer["encrypted_data"].get_ref<const std::string &>();
    const auto &ivText = answer["iv"].get_ref<const std::string &>();
    const auto &tagText = answer["tag"].get_ref<const std::string &>();
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char *>(key.constData()), size_t(key.size()), digest);
    const QByteArray macKey = QByteArray(reinterpret_cast<const char *>(digest), sizeof digest).toHex();
    const std::string message = data + ivText + tagText + std::to_string(answer["timestamp"].get<qint64>());
    unsigned char mac[SHA256_DIGEST_LENGTH];
    unsigned int macLength = 0;
    HMAC(EVP_sha256(), macKey.constData(), int(macKey.size()), reinterpret_cast<const unsigned char *>(message.data()),
         message.size(), mac, &macLength);
    if (QByteArray(reinterpret_cast<const char *>(mac), int(macLength)).toHex().toStdString()
        != answer["signature"].get<std::string>())
        return {};

    const std::string ciphertext = plainBase64Decode(data);
    std::string iv = plainBase64Decode(ivText);
    std::string tag = plainBase64Decode(tagText);
    std::string plain(ciphertext.size(), '\0');
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    int written = 0;
    int tail = 0;
    EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, int(iv.size()), nullptr);
    EVP_DecryptInit_ex(ctx, nullptr, nullptr, reinterpret_cast<const unsigned char *>(key.constData()),
                       reinterpret_cast<const unsigned char *>(iv.data()));
    EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char *>(plain.data()), &written,
                      reinterpret_cast<const unsigned char *>(ciphertext.data()), int(ciphertext.size()));
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, int(tag.size()), tag.data());
    const bool authentic = EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char *>(plain.data()) + written, &tail) == 1;
    EVP_CIPHER_CTX_free(ctx);
    return authentic ? plain : std::string();
}

void PlainOpenSslVerifyAndDecrypt(benchmark::State &state)
{
    const util::Json answer = codec::encryptEnvelope(reply(size_t(state.range(0))), sessionKey(), kNow);
    if (plainVerifyAndDecrypt(answer, sessionKey()).empty())
        state.SkipWithError("the baseline did not decrypt the reply");
    for (auto _ : state)
        benchmark::DoNotOptimize(plainVerifyAndDecrypt(answer, sessionKey()));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(PlainOpenSslVerifyAndDecrypt)->Apply(replySizes);

// One whole action: encrypt and sign the envelope, then verify, decrypt and
// parse a 4 KiB reply.
void WholeActionOnTheClient(benchmark::State &state)
{
    const util::Json plain = envelope();
    const util::Json answer = codec::encryptEnvelope(reply(4096), sessionKey(), kNow);
    for (auto _ : state) {
        benchmark::DoNotOptimize(codec::encryptEnvelope(plain, sessionKey(), kNow));
        benchmark::DoNotOptimize(util::parseJson(codec::decryptResponse(answer, sessionKey(), kNow)));
    }
}
BENCHMARK(WholeActionOnTheClient);

} // namespace

SOLVANE_BENCHMARK_MAIN()
