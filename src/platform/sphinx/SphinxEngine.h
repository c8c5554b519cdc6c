#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/Speech.h"

namespace orvane::platform {

// The PocketSphinx recogniser of US English: the loaded model, its decoders and the one worker thread that
// runs them. There is one engine per process and it is never destroyed: the model (a few tenths of a second
// to load) is loaded once and kept, and the worker is detached.
//
// Threads. Requests, tasks and the engine's entry points may be used from any thread: append() only queues
// the buffer under the engine's lock. Everything PocketSphinx does happens on the worker: loading the model
// (its first job, started by shared()), converting audio to 16 kHz, decoding, and calling the callbacks.
// Work that arrives before the model is loaded waits in the queue, never on the caller's thread.
//
// Decoders. A rollover overlaps two recognitions: the old one is finishing while the new one already hears
// audio. Decoders keep per-utterance state, so each running recognition has one of its own, taken from a
// pool when its first audio is decoded and given back when it ends; a second decoder is made only when two
// recognitions really decode at once, and kept. All decoders share one language model (27 MB, most of the
// load cost) and one thread, which is what makes the sharing safe: PocketSphinx's model caches are not
// guarded by locks. The worker serves the oldest recognition that has work first, so an ended recognition's
// final result never waits behind a newer one's audio, and a recognition waiting for audio never blocks a
// newer one. One core decodes both: each needs well under half of it.
//
// A decoder keeps its estimate of the microphone's channel (cepstral mean) from one recognition to the next,
// as PocketSphinx's own live decoding does, so later segments start from the speaker's real level.
class SphinxEngine {
public:
    // A code of PlatformError (domain "Speech") for a recognition the decoder could not run.
    static constexpr long recognitionFailed = 1;

    struct Stream;

    // The one engine; the first call starts loading the model on the worker.
    static SphinxEngine& shared();

    // Whether the model's files are installed.
    bool available() const { return m_available; }
    // The same, without creating (and so loading) the engine.
    static bool modelInstalled();

    // The state of one request and, once started, its task.
    std::shared_ptr<Stream> makeStream();
    // Queues a buffer; ignored once the stream has ended or was cancelled.
    void append(Stream& stream, const AudioBufferRef& buffer);
    // Ends the stream's audio: the recognition finishes with what was queued.
    void endAudio(Stream& stream);
    // Starts recognising the stream; false (and the callback untouched) when it was started before.
    bool start(const std::shared_ptr<Stream>& stream, SpeechRecognizer::Callback& callback);
    // Starts a recognition that reports only the error.
    void startFailed(const std::shared_ptr<Stream>& stream, SpeechRecognizer::Callback callback, PlatformError error);
    // After it returns the stream's callback is never called again. A callback running on the worker
    // finishes first (it only posts to the main loop); called from the callback itself it does not wait.
    void cancel(Stream& stream);

private:
    struct Decoders;

    SphinxEngine();
    void run();
    std::shared_ptr<Stream> nextLocked() const;
    void deliver(std::unique_lock<std::mutex>& lock, Stream& stream, std::optional<RecognitionResult> result,
                 std::optional<PlatformError> error);
    void retire(std::unique_lock<std::mutex>& lock, const std::shared_ptr<Stream>& stream);

    const bool m_available;
    std::unique_ptr<Decoders> m_decoders; // the worker's alone

    std::mutex m_mutex;
    std::condition_variable m_wake;                 // the worker waits for work
    std::condition_variable m_callbackDone;         // cancel() waits for a running callback
    std::vector<std::shared_ptr<Stream>> m_running; // started and not finished, oldest first
    std::thread::id m_worker;
};

} // namespace orvane::platform
