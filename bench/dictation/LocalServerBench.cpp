// The local-server clients against fake servers on 127.0.0.1: the liveness probe of a live server, the
// cached answer, and the upload of a 10 s recording (16 kHz mono 16-bit, about 320 kB) to a server that
// answers at once. The HTTP client is the real one (libcurl); the main loop is spun until the upload's
// completion has run, so the figure is the whole round trip as a caller sees it.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "FakeTranscriptionServer.h"
#include "TestPlatform.h"
#include "dictation/LocalServer.h"
#include "foundations/Log.h"
#include "platform/LoopbackPeer.h"
#include "platform/curl/CurlHttp.h"

using namespace orvane;

namespace {

const std::string kId = "server-transcription";

struct Setup {
    Setup()
    {
        platform.services().http = platform::makeCurlHttp();
        platform.apply();
        LocalServer::setPortForTesting(kId, server.port());
        LocalServer::forgetProbe(kId);
    }
    ~Setup()
    {
        LocalServer::setPortForTesting(kId, std::nullopt);
        LocalServer::forgetProbe(kId);
        Log::queue().sync([] {});
    }
    test::TestPlatform platform;
    test::FakeTranscriptionServer server;
};

// A WAV file of `seconds` of 16 kHz mono 16-bit PCM (a quiet ramp).
std::string wav(double seconds)
{
    const std::uint32_t samples = static_cast<std::uint32_t>(seconds * 16000);
    const std::uint32_t data = samples * 2;
    std::string out;
    auto u32 = [&out](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out += static_cast<char>((v >> (8 * i)) & 0xff);
    };
    auto u16 = [&out](std::uint16_t v) {
        out += static_cast<char>(v & 0xff);
        out += static_cast<char>(v >> 8);
    };
    out += "RIFF";
    u32(36 + data);
    out += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(16000);
    u32(32000);
    u16(2);
    u16(16);
    out += "data";
    u32(data);
    for (std::uint32_t i = 0; i < samples; ++i)
        u16(static_cast<std::uint16_t>(i % 512));
    return out;
}

void BM_ProbeLiveServer(benchmark::State& state)
{
    Setup setup;
    for (auto _ : state) {
        if (!LocalServer::probe(LocalServer::transcription()))
            state.SkipWithError("the fake server did not answer");
    }
}
BENCHMARK(BM_ProbeLiveServer)->Unit(benchmark::kMillisecond);

// The part of every probe and upload that reads the kernel's socket tables.
void BM_PeerCheck(benchmark::State& state)
{
    Setup setup;
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::LoopbackPeer::ownerOf(setup.server.port()));
}
BENCHMARK(BM_PeerCheck)->Unit(benchmark::kMillisecond);

void BM_IsRunningCached(benchmark::State& state)
{
    Setup setup;
    if (!LocalServer::isRunning(kId, 1e9))
        state.SkipWithError("the fake server did not answer");
    for (auto _ : state)
        benchmark::DoNotOptimize(LocalServer::isRunning(kId, 1e9));
}
BENCHMARK(BM_IsRunningCached)->Unit(benchmark::kNanosecond);

void BM_UploadTenSecondWav(benchmark::State& state)
{
    Setup setup;
    setup.server.answer("/v1/audio/transcriptions", test::FakeTranscriptionServer::text("hello world"));
    const std::string audio = wav(10.0);
    for (auto _ : state) {
        std::atomic<bool> done{false};
        bool ok = false;
        LocalServer::tryNext(audio, LocalServer::transcription(), "", "", LocalServer::transcriptionAttempts(),
                             [&](LocalServer::TextResult result) {
                                 ok = result.ok();
                                 done = true;
                             });
        while (!done)
            setup.platform.loop().runUntilIdle();
        if (!ok)
            state.SkipWithError("the upload failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * audio.size()));
}
BENCHMARK(BM_UploadTenSecondWav)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
