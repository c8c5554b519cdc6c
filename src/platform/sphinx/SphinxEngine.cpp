#include "platform/sphinx/SphinxEngine.h"

#include <malloc.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <utility>

#include <pocketsphinx.h>
#include <sphinxbase/cmn.h>
#include <sphinxbase/err.h>
#include <sphinxbase/feat.h>

#include "platform/AudioConverter.h"
#include "platform/Platform.h"

namespace orvane::platform {

namespace {

// Debian's pocketsphinx-en-us.
const std::filesystem::path kModelFolder = "/usr/share/pocketsphinx/model/en-us";
const std::filesystem::path kAcousticModel = kModelFolder / "en-us";
const std::filesystem::path kLanguageModel = kModelFolder / "en-us.lm.bin";
const std::filesystem::path kDictionary = kModelFolder / "cmudict-en-us.dict";
constexpr const char* kSearch = "dictation";

// The cepstral mean a process's first decoder starts from. The model's own default (41.00, -5.29, ...)
// stands for a level far below a real microphone's, and a decoder that starts there recognises its first
// utterance badly while the mean catches up. These values are the mean PocketSphinx reaches on the other
// speech of Debian's pocketsphinx-testdata (goforward, numbers, something and the five cards recordings:
// eight speakers and channels), averaged.
constexpr std::size_t kCepstrumLength = 13;
constexpr std::array<mfcc_t, kCepstrumLength> kTypicalSpeechMean = {
    57.45f, -5.40f, 0.45f, 2.76f, -5.15f, 1.63f, -5.48f, -1.55f, -7.36f, 1.46f, -2.87f, 0.15f, 1.24f};
// How many frames (of 10 ms) of audio the typical mean weighs as while a process's first recognition moves
// the mean towards its own channel. PocketSphinx gives a starting mean the weight of 500 frames and moves
// it only once 800 have been counted, which the first dictation, a few seconds long, may never reach.
constexpr int32 kFirstChannelWeightFrames = 300;

bool installed()
{
    std::error_code error;
    return std::filesystem::is_regular_file(kAcousticModel / "mdef", error) &&
           std::filesystem::is_regular_file(kLanguageModel, error) &&
           std::filesystem::is_regular_file(kDictionary, error);
}

PlatformError noSpeech()
{
    return {"Speech", SpeechErrorCode::noSpeech, "No speech detected"};
}

PlatformError failed(std::string description)
{
    return {"Speech", SphinxEngine::recognitionFailed, std::move(description)};
}

} // namespace

struct SphinxEngine::Stream {
    // Guarded by the engine's mutex.
    std::deque<AudioBufferRef> pending;
    SpeechRecognizer::Callback callback;
    std::optional<PlatformError> failure; // reported instead of recognising
    bool ended = false;
    bool started = false;
    bool cancelled = false;
    bool finished = false;
    bool inCallback = false;

    // The worker's alone.
    ps_decoder_t* decoder = nullptr;
    bool inUtterance = false;
    bool followsChannel = false; // the decoder's mean follows this recognition's audio buffer by buffer
    bool heardAudio = false;     // some audio reached the decoder
    std::unique_ptr<AudioConverter> converter;
    std::string hypothesis; // the last text reported
};

// The model and the decoders, touched only on the worker thread.
struct SphinxEngine::Decoders {
    ngram_model_t* languageModel = nullptr;
    std::vector<ps_decoder_t*> idle;
    std::optional<std::string> loadError;
    // The channel's cepstral mean as the last recognition left it; every decoder starts from it.
    std::array<mfcc_t, kCepstrumLength> channelMean = kTypicalSpeechMean;
    // A recognition of this process heard audio: channelMean is the channel's, not the typical one.
    bool channelHeard = false;

    bool loaded() const { return languageModel != nullptr; }

    // A decoder with the shared language model, or nullptr.
    ps_decoder_t* make()
    {
        // Fast search only (no flat-lexicon and lattice passes at the end of an utterance): the final result
        // is then ready a few milliseconds after the end of the audio rather than a good part of a second,
        // and on the librivox recordings this costs no accuracy.
        cmd_ln_t* config =
            cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", kAcousticModel.c_str(), "-dict", kDictionary.c_str(),
                        "-logfn", "/dev/null", "-fwdflat", "no", "-bestpath", "no", nullptr);
        if (!config)
            return nullptr;
        ps_decoder_t* decoder = ps_init(config);
        cmd_ln_free_r(config); // the decoder holds its own reference
        if (!decoder)
            return nullptr;
        if (!languageModel)
            languageModel =
                ngram_model_read(ps_get_config(decoder), kLanguageModel.c_str(), NGRAM_AUTO, ps_get_logmath(decoder));
        if (!languageModel || ps_set_lm(decoder, kSearch, languageModel) < 0 || ps_set_search(decoder, kSearch) < 0) {
            ps_free(decoder);
            return nullptr;
        }
        return decoder;
    }

    // Loads the model unless it is in memory or failed to load (until loadError is cleared).
    void load()
    {
        if (loaded() || loadError)
            return;
        // Nothing of PocketSphinx may write to stderr, which ends up in the system log: quiet it before the
        // first call (each decoder then sends its log to /dev/null through -logfn).
        err_set_logfp(nullptr);
        if (ps_decoder_t* decoder = make())
            idle.push_back(decoder);
        else
            loadError = "The speech model could not be loaded";
    }

    // Frees the decoders and the language model and gives the memory back to the system. The channel's
    // mean stays for the next load; so does nothing else.
    void release()
    {
        for (ps_decoder_t* decoder : idle)
            ps_free(decoder);
        idle.clear();
        if (languageModel)
            ngram_model_free(languageModel);
        languageModel = nullptr;
        loadError.reset();
        ::malloc_trim(0);
    }

    // A decoder for a new recognition, loading the model first when needed; nullptr when it cannot be had.
    ps_decoder_t* acquire()
    {
        load();
        if (loadError)
            return nullptr;
        ps_decoder_t* decoder = nullptr;
        if (idle.empty()) {
            decoder = make();
        } else {
            decoder = idle.back();
            idle.pop_back();
        }
        if (cmn_t* cmn = channel(decoder))
            cmn_live_set(cmn, channelMean.data());
        return decoder;
    }

    // Takes a decoder back after its utterance ended; the mean it reached is kept.
    void giveBack(ps_decoder_t* decoder, bool heardAudio)
    {
        if (cmn_t* cmn = channel(decoder); cmn && heardAudio) {
            // PocketSphinx folds an utterance into the mean only when the next one ends; folding it in now
            // lets the next recognition start from what this one heard.
            cmn_live_update(cmn);
            cmn_live_get(cmn, channelMean.data());
            channelHeard = true;
        }
        idle.push_back(decoder);
    }

    // Lets the decoder's mean, as it stands, weigh as few frames as the mean of a channel not yet heard.
    static void weighAsUnheard(ps_decoder_t* decoder)
    {
        cmn_t* cmn = channel(decoder);
        if (!cmn)
            return;
        for (std::size_t i = 0; i < kCepstrumLength; ++i)
            cmn->sum[i] = cmn->cmn_mean[i] * kFirstChannelWeightFrames;
        cmn->nframe = kFirstChannelWeightFrames;
    }

    // Moves the decoder's mean to the mean of what it has counted so far, its starting mean included.
    static void followChannel(ps_decoder_t* decoder)
    {
        if (cmn_t* cmn = channel(decoder))
            cmn_live_update(cmn);
    }

    static cmn_t* channel(ps_decoder_t* decoder)
    {
        feat_t* features = decoder ? ps_get_feat(decoder) : nullptr;
        cmn_t* cmn = features ? features->cmn_struct : nullptr;
        return cmn && cmn->veclen == static_cast<int32>(kCepstrumLength) ? cmn : nullptr;
    }
};

bool SphinxEngine::modelInstalled()
{
    return installed();
}

SphinxEngine& SphinxEngine::shared()
{
    // Never destroyed: the detached worker lives as long as the process.
    static SphinxEngine* engine = new SphinxEngine();
    return *engine;
}

void SphinxEngine::prepare()
{
    std::lock_guard lock(m_mutex);
    noteMainLoopLocked();
    callOffReleaseLocked();
    if (!m_loaded) {
        m_loadWanted = true;
        m_wake.notify_one();
    }
    // A recogniser asked for without a recognition (to see whether one exists) loads the model too; it
    // goes again like after a recognition. A recognition that follows calls this off.
    if (m_running.empty())
        armReleaseLocked();
}

bool SphinxEngine::modelLoaded()
{
    std::lock_guard lock(m_mutex);
    return m_loaded;
}

bool SphinxEngine::idleLocked() const
{
    return !m_workerBusy && m_running.empty() && !m_loadWanted && !m_releaseWanted;
}

void SphinxEngine::waitUntilIdle()
{
    std::unique_lock lock(m_mutex);
    if (!m_available)
        return;
    m_idle.wait(lock, [&] { return idleLocked(); });
}

void SphinxEngine::noteMainLoopLocked()
{
    if (auto loop = services().mainLoop)
        m_mainLoop = std::move(loop);
}

void SphinxEngine::callOffReleaseLocked()
{
    ++m_activity;
    m_releaseWanted = false;
    if (m_mainLoop)
        m_mainLoop->post([this] {
            std::lock_guard lock(m_mutex);
            if (m_releaseTimer)
                m_releaseTimer->invalidate();
            m_releaseTimer.reset();
        });
}

void SphinxEngine::releaseIfIdle(std::uint64_t since)
{
    std::lock_guard lock(m_mutex);
    m_releaseTimer.reset();
    if (since != m_activity || !m_running.empty() || !m_loaded)
        return;
    m_releaseWanted = true;
    m_releaseSince = since;
    m_wake.notify_one();
}

SphinxEngine::SphinxEngine() : m_available(installed()), m_decoders(std::make_unique<Decoders>())
{
    if (!m_available)
        return;
    std::thread worker([this] { run(); });
    {
        std::lock_guard lock(m_mutex);
        m_worker = worker.get_id();
    }
    worker.detach();
}

std::shared_ptr<SphinxEngine::Stream> SphinxEngine::makeStream()
{
    return std::make_shared<Stream>();
}

void SphinxEngine::append(Stream& stream, const AudioBufferRef& buffer)
{
    if (!buffer)
        return;
    std::lock_guard lock(m_mutex);
    if (stream.ended || stream.cancelled)
        return;
    stream.pending.push_back(buffer);
    if (stream.started)
        m_wake.notify_one();
}

void SphinxEngine::endAudio(Stream& stream)
{
    std::lock_guard lock(m_mutex);
    if (stream.ended)
        return;
    stream.ended = true;
    if (stream.started)
        m_wake.notify_one();
}

bool SphinxEngine::start(const std::shared_ptr<Stream>& stream, SpeechRecognizer::Callback& callback)
{
    std::lock_guard lock(m_mutex);
    if (stream->started)
        return false;
    noteMainLoopLocked();
    callOffReleaseLocked();
    stream->started = true;
    stream->callback = std::move(callback);
    m_running.push_back(stream);
    m_wake.notify_one();
    return true;
}

void SphinxEngine::startFailed(const std::shared_ptr<Stream>& stream, SpeechRecognizer::Callback callback,
                               PlatformError error)
{
    std::lock_guard lock(m_mutex);
    noteMainLoopLocked();
    callOffReleaseLocked();
    stream->started = true;
    stream->ended = true;
    stream->callback = std::move(callback);
    stream->failure = std::move(error);
    m_running.push_back(stream);
    m_wake.notify_one();
}

void SphinxEngine::cancel(Stream& stream)
{
    std::unique_lock lock(m_mutex);
    if (!stream.cancelled) {
        stream.cancelled = true;
        stream.pending.clear();
        if (stream.started && !stream.finished)
            m_wake.notify_one();
    }
    if (std::this_thread::get_id() != m_worker)
        m_callbackDone.wait(lock, [&] { return !stream.inCallback; });
}

std::shared_ptr<SphinxEngine::Stream> SphinxEngine::nextLocked() const
{
    for (const auto& stream : m_running)
        if (stream->cancelled || stream->ended || !stream->pending.empty())
            return stream;
    return nullptr;
}

void SphinxEngine::deliver(std::unique_lock<std::mutex>& lock, Stream& stream, std::optional<RecognitionResult> result,
                           std::optional<PlatformError> error)
{
    if (stream.cancelled)
        return;
    // The callback runs without the lock, so that it may call cancel() or append(); only this thread
    // changes it, and cancel() waits on inCallback until it has returned.
    stream.inCallback = true;
    lock.unlock();
    stream.callback(std::move(result), std::move(error));
    lock.lock();
    stream.inCallback = false;
    m_callbackDone.notify_all();
}

void SphinxEngine::retire(std::unique_lock<std::mutex>& lock, const std::shared_ptr<Stream>& stream)
{
    stream->finished = true;
    stream->pending.clear();
    m_running.erase(std::find(m_running.begin(), m_running.end(), stream));
    SpeechRecognizer::Callback callback = std::move(stream->callback);
    stream->callback = nullptr;
    lock.unlock();
    callback = nullptr; // what it holds goes here, outside the lock
    if (ps_decoder_t* decoder = std::exchange(stream->decoder, nullptr)) {
        if (stream->inUtterance)
            ps_end_utt(decoder);
        m_decoders->giveBack(decoder, stream->heardAudio);
    }
    stream->inUtterance = false;
    stream->converter.reset();
    lock.lock();

    // The last recognition ended: the model goes when nothing else comes within releaseSeconds.
    if (m_running.empty())
        armReleaseLocked();
}

void SphinxEngine::armReleaseLocked()
{
    if (!m_mainLoop)
        return;
    const std::uint64_t since = m_activity;
    m_mainLoop->post([this, loop = m_mainLoop, since] {
        auto timer = loop->startTimer(releaseSeconds, [this, since] { releaseIfIdle(since); });
        std::lock_guard lock(m_mutex);
        if (since != m_activity) {
            timer->invalidate();
            return;
        }
        if (m_releaseTimer)
            m_releaseTimer->invalidate();
        m_releaseTimer = std::move(timer);
    });
}

void SphinxEngine::run()
{
    // Feeds 16 kHz samples to the stream's decoder, starting its utterance; false when the decoder fails.
    auto decode = [](Stream& stream, const std::vector<std::int16_t>& samples) {
        if (samples.empty())
            return true;
        if (!stream.inUtterance) {
            if (ps_start_utt(stream.decoder) < 0)
                return false;
            stream.inUtterance = true;
        }
        stream.heardAudio = true;
        if (ps_process_raw(stream.decoder, samples.data(), samples.size(), FALSE, FALSE) < 0)
            return false;
        if (stream.followsChannel)
            Decoders::followChannel(stream.decoder);
        return true;
    };
    // Drains what the stream's converter holds back.
    auto flush = [&](Stream& stream) {
        if (!stream.converter)
            return true;
        auto rest = stream.converter->flush();
        stream.converter.reset();
        return !rest.ok() || decode(stream, rest.value());
    };

    std::unique_lock lock(m_mutex);
    for (;;) {
        m_workerBusy = false;
        m_idle.notify_all();
        m_wake.wait(lock, [&] { return nextLocked() != nullptr || m_loadWanted || m_releaseWanted; });
        m_workerBusy = true;

        // A wanted release or load comes before the audio. A release is only wanted while nothing runs, and
        // is not done when a recognition or a prepare() came since the timer fired.
        if (m_releaseWanted) {
            m_releaseWanted = false;
            if (m_running.empty() && m_releaseSince == m_activity && !m_loadWanted) {
                lock.unlock();
                m_decoders->release();
                lock.lock();
                m_loaded = false;
            }
            continue;
        }
        if (m_loadWanted) {
            m_loadWanted = false;
            lock.unlock();
            m_decoders->loadError.reset(); // a dictation tries again what failed for the last one
            m_decoders->load();
            const bool loaded = m_decoders->loaded();
            lock.lock();
            m_loaded = loaded;
            continue;
        }

        const std::shared_ptr<Stream> stream = nextLocked();
        if (stream->cancelled) {
            retire(lock, stream);
            continue;
        }

        if (stream->failure) {
            deliver(lock, *stream, std::nullopt, *stream->failure);
            retire(lock, stream);
            continue;
        }

        if (!stream->pending.empty()) {
            const AudioBufferRef buffer = std::move(stream->pending.front());
            stream->pending.pop_front();
            lock.unlock();
            std::optional<PlatformError> error;
            std::optional<std::string> partial;
            if (!stream->decoder) {
                stream->decoder = m_decoders->acquire();
                // Until the channel has been heard, the typical mean gives way to this recognition's audio.
                stream->followsChannel = stream->decoder && !m_decoders->channelHeard;
                if (stream->followsChannel)
                    Decoders::weighAsUnheard(stream->decoder);
                const bool loaded = m_decoders->loaded();
                lock.lock();
                m_loaded = loaded;
                lock.unlock();
            }
            if (!stream->decoder) {
                error = failed(m_decoders->loadError.value_or("The speech model could not be loaded"));
            } else if (buffer->frameLength() > 0 && buffer->channelCount() > 0) {
                bool ok = true;
                // Buffers of another format than the last start a new conversion (the old one is drained
                // first); a format that cannot be converted loses that buffer only.
                if (stream->converter && !(stream->converter->inputFormat() == buffer->format()))
                    ok = flush(*stream);
                if (ok && !stream->converter)
                    stream->converter = makeAudioConverter(buffer->format());
                if (ok && stream->converter) {
                    auto samples = stream->converter->convert(*buffer);
                    ok = !samples.ok() || decode(*stream, samples.value()); // a failed conversion loses the buffer
                }
                if (!ok) {
                    error = failed("The decoder rejected the audio");
                } else if (stream->inUtterance) {
                    const char* hypothesis = ps_get_hyp(stream->decoder, nullptr);
                    if (hypothesis && *hypothesis && stream->hypothesis != hypothesis) {
                        stream->hypothesis = hypothesis;
                        partial = stream->hypothesis;
                    }
                }
            }
            lock.lock();
            if (error) {
                deliver(lock, *stream, std::nullopt, std::move(error));
                retire(lock, stream);
            } else if (partial) {
                deliver(lock, *stream, RecognitionResult{std::move(*partial), false}, std::nullopt);
            }
            continue;
        }

        // Ended, and all its audio decoded.
        lock.unlock();
        std::optional<RecognitionResult> result;
        std::optional<PlatformError> error;
        if (stream->decoder && !flush(*stream)) {
            error = failed("The decoder rejected the audio");
        } else if (stream->inUtterance) {
            stream->inUtterance = false;
            if (ps_end_utt(stream->decoder) < 0) {
                error = failed("The decoder could not end the utterance");
            } else {
                const char* hypothesis = ps_get_hyp(stream->decoder, nullptr);
                if (hypothesis && *hypothesis)
                    result = RecognitionResult{hypothesis, true};
            }
        }
        if (!result && !error)
            error = noSpeech();
        lock.lock();
        deliver(lock, *stream, std::move(result), std::move(error));
        retire(lock, stream);
    }
}

} // namespace orvane::platform
