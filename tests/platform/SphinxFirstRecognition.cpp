// The first recognition of a process, as the first on-device dictation after a launch makes it:
//
//   orvane_sphinx_first_recognition [--real-time] [--lead-in FRAMES] WAV [WAV...]
//
// asks for the recogniser (which starts loading the model), waits for the load, feeds the recording in 2048-frame
// buffers (as fast as they come, or at the pace of a microphone with --real-time), ends the audio and waits for the
// final result. Prints "text=<the final text>", "load_ms=<recogniser asked for to model loaded>" and
// "final_ms=<end of the audio to the final result>", one per line; each further recording is then recognised in
// turn in the same process, as the later dictations of a launch, and adds its own "text=" and "final_ms=" lines.
// --lead-in puts FRAMES frames of silence before each recording, as a capture that began that much earlier hears.
// Exits 1 when a recording cannot be read, the model is not installed or a recognition fails.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Librivox.h"
#include "ScriptedAudio.h"
#include "platform/sphinx/SphinxEngine.h"
#include "platform/sphinx/SphinxPlatform.h"

using namespace orvane;
using Clock = std::chrono::steady_clock;

int main(int argc, char** argv)
{
    bool realTime = false;
    long leadIn = 0;
    std::vector<const char*> files;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--real-time") == 0)
            realTime = true;
        else if (std::strcmp(argv[i], "--lead-in") == 0 && i + 1 < argc)
            leadIn = std::strtol(argv[++i], nullptr, 10);
        else
            files.push_back(argv[i]);
    }
    if (files.empty() || leadIn < 0 || leadIn > 10 * 48000) {
        std::fprintf(stderr, "usage: %s [--real-time] [--lead-in FRAMES] WAV [WAV...]\n", argv[0]);
        return 2;
    }
    std::vector<std::vector<platform::AudioBufferRef>> recordings;
    for (const char* file : files) {
        const auto audio = test::ScriptedAudio::readWAV(file);
        if (!audio || audio->frameLength() == 0) {
            std::fprintf(stderr, "cannot read %s\n", file);
            return 1;
        }
        std::vector<std::vector<float>> channels;
        for (int c = 0; c < audio->channelCount(); ++c) {
            std::vector<float> samples(static_cast<std::size_t>(leadIn), 0.0f);
            const auto recorded = audio->channel(c);
            samples.insert(samples.end(), recorded.begin(), recorded.end());
            channels.push_back(std::move(samples));
        }
        recordings.push_back(
            test::Librivox::cut(platform::AudioBuffer::fromChannels(audio->format().sampleRate, std::move(channels))));
    }

    const auto asked = Clock::now();
    auto speech = platform::makeSphinxSpeech();
    auto recognizer = speech->recognizer("en-US");
    if (!recognizer) {
        std::fprintf(stderr, "the model is not installed\n");
        return 1;
    }
    // The load is timed on its own: the recognition starts once it is done. (In a dictation the capture's
    // first buffers wait for it instead; the end of a recording of a few seconds is not affected.)
    platform::SphinxEngine::shared().waitUntilIdle();
    const double loadMs = std::chrono::duration<double, std::milli>(Clock::now() - asked).count();

    for (std::size_t n = 0; n < recordings.size(); ++n) {
        std::mutex mutex;
        std::condition_variable changed;
        std::optional<platform::RecognitionResult> final;
        std::optional<platform::PlatformError> error;
        bool done = false;
        Clock::time_point finishedAt;
        auto request = recognizer->makeRequest();
        auto task = recognizer->startTask(
            request, [&](std::optional<platform::RecognitionResult> result, std::optional<platform::PlatformError> e) {
                if (!(result && result->isFinal) && !e)
                    return;
                std::lock_guard lock(mutex);
                final = std::move(result);
                error = std::move(e);
                finishedAt = Clock::now();
                done = true;
                changed.notify_all();
            });
        double fed = 0;
        const auto start = Clock::now();
        for (const auto& buffer : recordings[n]) {
            fed += static_cast<double>(buffer->frameLength()) / buffer->format().sampleRate;
            if (realTime)
                std::this_thread::sleep_until(
                    start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(fed)));
            request->append(buffer);
        }
        const auto ended = Clock::now();
        request->endAudio();
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return done; });
        if (error || !final) {
            std::fprintf(stderr, "recognition of %s failed: %s\n", files[n],
                         error ? error->description.c_str() : "no result");
            return 1;
        }
        std::printf("text=%s\n", final->text.c_str());
        if (n == 0)
            std::printf("load_ms=%.1f\n", loadMs);
        std::printf("final_ms=%.1f\n", std::chrono::duration<double, std::milli>(finishedAt - ended).count());
        std::fflush(stdout);
    }
    return 0;
}
