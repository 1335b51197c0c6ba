// The client's own cost per panel action: encrypting and signing the envelope,
// and verifying and decrypting the reply. Network time is not part of it.
#include "panel/encrypted_query_codec.h"

#include <benchmark/benchmark.h>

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
BENCHMARK(VerifyAndDecryptReply)->Arg(256)->Arg(4096)->Arg(65536);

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

BENCHMARK_MAIN();
