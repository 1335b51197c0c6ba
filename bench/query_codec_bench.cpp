// The client's own cost per panel action: encrypting and signing the envelope,
// and verifying and decrypting the reply. Network time is not part of it.
#include "panel/encrypted_query_codec.h"

#include "bench_run.h"

#include <benchmark/benchmark.h>

#include <openssl/core_names.h>
#include <openssl/evp.h>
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
    size_t dumpedSize = 2; // "[]", then each item and the comma before it
    while (dumpedSize < bytes) {
        items.push_back({{"id", items.size()}, {"name", "套餐 Plan"}, {"price", 1999}, {"traffic", 107374182400LL}});
        dumpedSize += items.back().dump().size() + (items.size() > 1 ? 1 : 0);
    }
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
// no text conversions: hash the key, sign the texts where they lie, decode the
// three fields, decrypt. Algorithms are fetched once, as the codec does. The
// codec alone also checks the base64 form and decodes the plaintext's UTF-8
// into the text it answers.
std::string plainBase64Decode(const std::string &text)
{
    std::string bytes(text.size() / 4 * 3, '\0');
    const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char *>(bytes.data()),
                                       reinterpret_cast<const unsigned char *>(text.data()), int(text.size()));
    const size_t padding = text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
    bytes.resize(size_t(length) - padding);
    return bytes;
}

const unsigned char *bytesOf(const std::string &text) { return reinterpret_cast<const unsigned char *>(text.data()); }

EVP_MAC *plainHmac()
{
    static EVP_MAC *const mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    return mac;
}

const EVP_CIPHER *plainAesGcm()
{
    static EVP_CIPHER *const cipher = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
    return cipher;
}

std::string plainVerifyAndDecrypt(const util::Json &answer, const QByteArray &key)
{
    const auto &data = answer["encrypted_data"].get_ref<const std::string &>();
    const auto &ivText = answer["iv"].get_ref<const std::string &>();
    const auto &tagText = answer["tag"].get_ref<const std::string &>();
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char *>(key.constData()), size_t(key.size()), digest);
    const QByteArray macKey = QByteArray(reinterpret_cast<const char *>(digest), sizeof digest).toHex();
    const std::string decimalTime = std::to_string(answer["timestamp"].get<qint64>());
    char digestName[] = "SHA256";
    const OSSL_PARAM macParams[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digestName, 0),
                                    OSSL_PARAM_construct_end()};
    EVP_MAC_CTX *macCtx = EVP_MAC_CTX_new(plainHmac());
    EVP_MAC_init(macCtx, reinterpret_cast<const unsigned char *>(macKey.constData()), size_t(macKey.size()), macParams);
    for (const std::string *part : {&data, &ivText, &tagText, &decimalTime})
        EVP_MAC_update(macCtx, bytesOf(*part), part->size());
    unsigned char mac[SHA256_DIGEST_LENGTH];
    size_t macLength = 0;
    EVP_MAC_final(macCtx, mac, &macLength, sizeof mac);
    EVP_MAC_CTX_free(macCtx);
    if (QByteArray(reinterpret_cast<const char *>(mac), qsizetype(macLength)).toHex().toStdString()
        != answer["signature"].get_ref<const std::string &>())
        return {};

    const std::string ciphertext = plainBase64Decode(data);
    std::string iv = plainBase64Decode(ivText);
    std::string tag = plainBase64Decode(tagText);
    std::string plain(ciphertext.size(), '\0');
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    int written = 0;
    int tail = 0;
    EVP_DecryptInit_ex(ctx, plainAesGcm(), nullptr, nullptr, nullptr);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, int(iv.size()), nullptr);
    EVP_DecryptInit_ex(ctx, nullptr, nullptr, reinterpret_cast<const unsigned char *>(key.constData()),
                       reinterpret_cast<const unsigned char *>(iv.data()));
    EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char *>(plain.data()), &written,
                      reinterpret_cast<const unsigned char *>(ciphertext.data()), int(ciphertext.size()));
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, int(tag.size()), tag.data());
    const bool authentic = EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char *>(plain.data()) + written, &tail) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!authentic)
        return {};
    return plain;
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
