#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/MainLoop.h"
#include "platform/Speech.h"

namespace orvane::platform {

// The PocketSphinx recogniser of US English: the model, its decoders and the one worker thread that runs
// them. There is one engine per process and it is never destroyed; the worker is detached.
//
// Threads. Requests, tasks and the engine's entry points may be used from any thread: append() only queues
// the buffer under the engine's lock. Everything PocketSphinx does happens on the worker: loading and
// releasing the model, converting audio to 16 kHz, decoding, and calling the callbacks. Work that arrives
// before the model is loaded waits in the queue, never on the caller's thread.
//
// The model's life. The model (about 90 MB, a few tenths of a second to load) is loaded when a dictation
// asks for a recogniser: the worker loads it while the capture starts, and the audio waits in the stream.
// It is released again releaseSeconds after the last recognition ended (or after a recogniser was asked
// for and no recognition followed), by a timer on the main loop of the thread that asked (a process without
// a main loop keeps it); a recogniser asked for or a recognition started in the meantime calls it off. The
// release runs on the worker like everything else, so a recognition that starts while it runs waits for the
// reload that follows it and never sees a half-released model. What the release frees goes back to the
// system.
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
// The channel. The decoders normalise the audio by its cepstral mean, the estimate of the microphone's
// channel. A decoder starts a recognition from the mean the last recognition of this process reached (a
// released model included); the first one of a process starts from a mean typical of speech, not from the
// model's own default, which lies far below any real input and costs the first dictation a third of its
// words. A real channel can still lie far from that typical mean (a microphone or a sound server's path that
// damps the highs), and PocketSphinx moves its mean only after several seconds of audio; so until a recognition
// of this process has heard audio, the mean follows the recognition's own audio buffer by buffer, with the
// typical mean weighing as three seconds of it.
class SphinxEngine {
public:
    // A code of PlatformError (domain "Speech") for a recognition the decoder could not run.
    static constexpr long recognitionFailed = 1;
    // How long the model stays loaded after the last recognition ended.
    static constexpr double releaseSeconds = 300.0;

    struct Stream;

    // The one engine. Creating it loads nothing; prepare() does.
    static SphinxEngine& shared();

    // A dictation is about to use the engine: the worker loads the model if it is not in memory, and a
    // pending release is called off.
    void prepare();
    // Whether the model is in memory. Any thread.
    bool modelLoaded();
    // Blocks until the worker has nothing left to do: no recognition running, no load or release pending.
    // For tests and benchmarks; never on the worker.
    void waitUntilIdle();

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
    // With the lock held: the caller's main loop, for the release timer.
    void noteMainLoopLocked();
    // With the lock held: a dictation began; the release timer, if any, goes.
    void callOffReleaseLocked();
    // With the lock held: the release timer starts (on the main loop) for the idle period beginning now.
    void armReleaseLocked();
    // Main thread: the release timer fired for the idle period that began with activity number `since`.
    void releaseIfIdle(std::uint64_t since);
    bool idleLocked() const;

    const bool m_available;
    std::unique_ptr<Decoders> m_decoders; // the worker's alone

    std::mutex m_mutex;
    std::condition_variable m_wake;                 // the worker waits for work
    std::condition_variable m_callbackDone;         // cancel() waits for a running callback
    std::vector<std::shared_ptr<Stream>> m_running; // started and not finished, oldest first
    std::thread::id m_worker;
    std::condition_variable m_idle; // waitUntilIdle() waits for the worker to run out of work
    bool m_workerBusy = false;      // the worker is between two waits for work
    bool m_loaded = false;          // the model is in memory (the worker sets it)
    bool m_loadWanted = false;      // prepare() asked for the model
    bool m_releaseWanted = false;   // the release timer fired while nothing ran
    // Counts prepare() and start() calls: a release is done only when none came since the engine fell idle.
    std::uint64_t m_activity = 0;
    std::uint64_t m_releaseSince = 0;     // the activity count the wanted release belongs to
    std::shared_ptr<MainLoop> m_mainLoop; // of the last thread that prepared or started a recognition
    // Touched only on that main loop's thread, in work posted to it.
    std::shared_ptr<Timer> m_releaseTimer;
};

} // namespace orvane::platform
