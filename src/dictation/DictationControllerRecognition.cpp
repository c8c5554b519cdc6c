// On-device recognition of the dictation controller in rolling segments, and the end of a recording with
// its server transcription.

#include "dictation/DictationController.h"
#include "dictation/Dictionary.h"
#include "dictation/TextPipeline.h"
#include "foundations/Log.h"
#include "foundations/Prefs.h"
#include "foundations/Records.h"
#include "platform/Platform.h"
#include "platform/Text.h"

namespace orvane {

namespace {

std::vector<std::string_view> words(std::string_view text)
{
    std::vector<std::string_view> out;
    std::size_t at = 0;
    while (at <= text.size()) {
        const auto space = text.find(' ', at);
        const auto end = space == std::string_view::npos ? text.size() : space;
        if (end > at)
            out.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

std::size_t length(const std::string& text)
{
    return platform::Text::length(text);
}

} // namespace

std::string DictationController::join(std::string_view first, std::string_view second)
{
    const std::string a = platform::Text::trim(first), b = platform::Text::trim(second);
    if (a.empty())
        return b;
    if (b.empty())
        return a;
    const auto wa = words(a), wb = words(b);
    const std::size_t k = std::min(wa.size(), wb.size());
    if (k < 2)
        return a + " " + b;
    for (std::size_t n = k; n >= 2; --n) {
        bool same = true;
        for (std::size_t i = 0; same && i < n; ++i)
            same = platform::Text::lower(wa[wa.size() - n + i]) == platform::Text::lower(wb[i]);
        if (!same)
            continue;
        std::string out = a;
        for (std::size_t i = n; i < wb.size(); ++i) {
            out += ' ';
            out += wb[i];
        }
        return out;
    }
    return a + " " + b;
}

void DictationController::startSegment(std::int64_t gen, std::shared_ptr<platform::SpeechRecognizer> recognizer)
{
    if (m_task)
        m_task->cancel();
    startRecognition(gen, std::move(recognizer));
    scheduleRollover(gen);
}

void DictationController::startRecognition(std::int64_t gen, std::shared_ptr<platform::SpeechRecognizer> recognizer)
{
    m_recognizer = recognizer;
    auto request = recognizer->makeRequest();
    m_requestBox->set(request);
    m_request = request;
    const std::int64_t segment = ++m_segment;
    m_task = recognizer->startTask(
        request, [weak = weak(), gen, recognizer, segment](std::optional<platform::RecognitionResult> result,
                                                           std::optional<platform::PlatformError> error) {
            // On the recogniser's thread: touch nothing but the result before hopping to the main loop.
            std::string text = result ? result->text : std::string();
            const bool isFinal = result && result->isFinal;
            platform::mainLoop().post([weak, gen, recognizer, segment, text = std::move(text), isFinal, error] {
                auto self = weak.lock();
                if (!self)
                    return;
                if (!text.empty())
                    self->notePartial(text);
                if (isFinal || error)
                    self->segmentEnded(text, error, gen, recognizer, segment);
            });
        });
}

void DictationController::startLastSegment(std::int64_t gen)
{
    // The rolled-over segment goes on: its final is still to come, and its text goes first.
    m_rolledOver = RolledOver{m_segment, std::exchange(m_task, nullptr), std::nullopt};
    startRecognition(gen, m_recognizer);
    if (auto request = m_requestBox->take())
        request->endAudio();
}

void DictationController::dropRecognition()
{
    if (m_rolledOver && m_rolledOver->task)
        m_rolledOver->task->cancel();
    m_rolledOver.reset();
    m_recognizer.reset();
}

void DictationController::notePartial(const std::string& text)
{
    const std::string trimmed = platform::Text::trim(text);
    if (trimmed.empty())
        return;
    if (length(trimmed) > length(m_longestPartial))
        m_longestPartial = trimmed;
    const std::string joined = join(m_committedText, trimmed);
    if (length(joined) > length(m_bestHypothesis))
        m_bestHypothesis = joined;
    if (m_utterance)
        m_utterance->partial(joined);
}

void DictationController::segmentEnded(const std::string& text, const std::optional<platform::PlatformError>& error,
                                       std::int64_t gen, std::shared_ptr<platform::SpeechRecognizer> recognizer,
                                       std::int64_t segment)
{
    if (gen != m_generation)
        return;
    // After the end of a recording that overtook a rollover, the rolled-over segment's text goes first; the
    // last segment's end waits for it.
    const bool rolledOver = m_rolledOver && segment == m_rolledOver->segment;
    // A late answer of a replaced (cancelled) segment is not this dictation's news.
    if (!rolledOver && segment != m_segment)
        return;
    if (!rolledOver && m_rolledOver) {
        m_rolledOver->lastEnded.emplace(text, error);
        return;
    }
    if (!text.empty())
        m_committedText = join(m_committedText, text);
    if (length(m_committedText) > length(m_longestPartial))
        m_longestPartial = m_committedText;
    if (length(m_committedText) > length(m_bestHypothesis))
        m_bestHypothesis = m_committedText;
    if (rolledOver) {
        auto last = std::move(m_rolledOver->lastEnded);
        m_rolledOver.reset();
        if (last)
            segmentEnded(last->first, last->second, gen, recognizer, m_segment);
        return;
    }

    if (state() != State::listening) {
        commit(m_committedText, gen, error ? "error" : "final", error);
        return;
    }
    ++m_segmentRestarts;
    Log::write("segment ended while listening reason=" + (error ? describe(error) : std::string("final")) +
               " restarts=" + std::to_string(m_segmentRestarts) + " chars=" + std::to_string(length(m_committedText)));
    if (error && text.empty() && m_segmentRestarts >= 3)
        commit("", gen, "error", error);
    else if (!error && text.empty() && m_segmentRestarts >= 4)
        commit(m_committedText, gen, "final", std::nullopt);
    else
        startSegment(gen, recognizer);
}

void DictationController::scheduleRollover(std::int64_t gen)
{
    if (m_rolloverTimer)
        m_rolloverTimer->invalidate();
    m_rolloverTimer = platform::mainLoop().startTimer(rolloverSeconds, [weak = weak(), gen] {
        auto self = weak.lock();
        if (!self || self->state() != State::listening || self->m_generation != gen)
            return;
        const auto chars = static_cast<std::int64_t>(length(self->m_committedText));
        Log::write("segment rollover after 20s chars=" + std::to_string(chars));
        Diagnostics::event("segment.rollover", {{"chars", chars}, {"gen", gen}});
        if (auto request = self->m_requestBox->take())
            request->endAudio();
        const std::int64_t restarts = self->m_segmentRestarts;
        platform::mainLoop().postAfter(2.0, [weak, gen, restarts] {
            auto self = weak.lock();
            if (!self || self->state() != State::listening || self->m_generation != gen ||
                self->m_segmentRestarts != restarts)
                return;
            auto fresh = platform::speech().recognizer(Prefs::language());
            if (!fresh)
                return;
            Log::write("rollover ignored by the recognizer; restarting the request");
            self->startSegment(gen, fresh);
        });
    });
}

void DictationController::endRecording()
{
    if (state() != State::listening || !m_engine)
        return;
    m_wantsRecording = false;
    const std::int64_t gen = m_generation;
    for (auto* timer : {&m_maxDurationTimer, &m_rolloverTimer}) {
        if (*timer)
            (*timer)->invalidate();
        timer->reset();
    }
    removeConfigObserver();
    stopEngine();
    if (auto request = m_requestBox->take())
        request->endAudio();
    else if (!m_serverEndpoint && m_recognizer)
        // A rollover has taken the request and its final has not started the next segment yet.
        startLastSegment(gen);
    m_transcribeStartedAt = now();
    setState(State::transcribing);
    DictationActivity::setInFlight(true);
    m_hud->show("Transcribing", m_cancelArmed ? std::optional<std::string>(discardQuestion()) : std::nullopt);

    if (!m_serverEndpoint) {
        scheduleFinalWait(gen);
        return;
    }

    const LocalServer::Endpoint endpoint = *m_serverEndpoint;
    std::optional<std::filesystem::path> file;
    if (m_recorder)
        file = m_recorder->finish();
    m_recorder.reset();
    m_serverEndpoint.reset();
    // A server dictation hears nothing through the request box: drop what the tap queued there.
    m_requestBox->clearPending();
    if (!file) {
        commit("", gen, "error", std::nullopt);
        return;
    }
    const std::string language = Prefs::recognitionLanguage();
    const std::string prompt = DictionaryStore::biasPrompt();
    m_uploadGeneration = gen;
    m_uploadSeconds = m_startedAt ? now() - *m_startedAt : 0;
    m_uploadFiles[gen] = *file;

    auto completion = [weak = weak(), file = *file, gen](Result<std::string, LocalServer::ServerError> result) {
        std::error_code ec;
        std::filesystem::remove(file, ec);
        platform::mainLoop().post([weak, gen, result = std::move(result)] {
            if (auto self = weak.lock())
                self->uploadFinished(result, gen);
        });
    };
    auto audio = readWholeFile(*file);
    if (!audio) {
        completion(Result<std::string, LocalServer::ServerError>::failure(LocalServer::ServerError::badResponse(-1)));
        return;
    }
    m_collaborators.upload(std::move(*audio), endpoint, language, prompt, std::move(completion));
}

void DictationController::uploadFinished(const Result<std::string, LocalServer::ServerError>& result, std::int64_t gen)
{
    if (m_uploadGeneration == gen)
        m_uploadGeneration.reset();
    m_uploadFiles.erase(gen);

    // The answer of a dictation that a trigger press superseded is still the user's words.
    if (auto superseded = m_supersededUploads.find(gen); superseded != m_supersededUploads.end()) {
        Settlement settlement = std::move(superseded->second);
        m_supersededUploads.erase(superseded);
        if (!result) {
            Log::write("server transcription failed: " + result.error().description());
            deliverPrefix(settlement);
            return;
        }
        const std::string resolved = platform::Text::trim(result.value());
        if (resolved.empty()) {
            Log::write("utterance ended empty reason=superseded error=none");
            deliverPrefix(settlement);
            return;
        }
        Log::write("delivering the transcription of a superseded dictation");
        settle(resolved, std::move(settlement));
        return;
    }

    if (!result) {
        const auto& error = result.error();
        Log::write("server transcription failed: " + error.description());
        // Only the dictation the answer belongs to may flash: a late failure of a finished one says nothing.
        const bool current = gen == m_generation;
        commit("", gen, "error", platform::PlatformError{"LocalServer.ServerError", error.code, error.description()});
        if (current)
            flash(error.description());
        return;
    }
    commit(result.value(), gen, "final", std::nullopt);
}

void DictationController::scheduleFinalWait(std::int64_t gen)
{
    const double elapsed = m_transcribeStartedAt ? now() - *m_transcribeStartedAt : 0;
    const double wait = m_transcribeStartedAt ? std::clamp(0.8 * elapsed, 8.0, 30.0) : 8.0;
    platform::mainLoop().postAfter(wait, [weak = weak(), gen, wait] {
        auto self = weak.lock();
        if (!self || self->state() != State::transcribing || self->m_generation != gen)
            return;
        Log::write("transcribe: no final after " + std::to_string(static_cast<long long>(wait)) +
                   "s, committing partial (" + std::to_string(length(self->m_bestHypothesis)) + " chars)");
        self->commit(self->m_bestHypothesis, gen, "timeout", std::nullopt);
    });
}

} // namespace orvane
