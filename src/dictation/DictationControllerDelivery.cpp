// Where a finished dictation goes, and the small entry points around it: the feedback dictation, pasting
// the newest dictation again, and the timed test dictation.
#include "dictation/DictationController.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "dictation/TextInserter.h"
#include "dictation/TextPipeline.h"
#include "foundations/History.h"
#include "foundations/Log.h"
#include "foundations/Prefs.h"
#include "platform/Platform.h"
#include "platform/Text.h"

namespace orvane {

void DictationController::deliver(const Delivery& delivery, const std::optional<platform::RunningApplication>& app,
                                  const std::optional<FocusAnchor>& anchor)
{
    if (m_collaborators.deliver) {
        m_collaborators.deliver(delivery);
        return;
    }
    // The history comes first: the text is kept even when what follows fails.
    History::append(delivery.text, delivery.seconds, delivery.latency, delivery.engine);
    if (delivery.purpose == Purpose::insert) {
        insert(delivery.text, app, anchor);
        return;
    }
    Log::write("feedback dictation captured " + std::to_string(platform::Text::length(delivery.text)) + " chars");
    platform::mainLoop().post([weak = weak(), text = delivery.text] {
        if (auto self = weak.lock())
            self->m_collaborators.showFeedback(text);
    });
}

namespace {

// One call of insert() that asks the rewrite server: the deadline and the server's answer race for it, and
// whichever takes the flag first decides the text. Shared by the deadline (main loop) and the answer (any
// thread); the flag's lock is held for the test-and-set alone.
struct RewriteRace {
    std::mutex lock;
    bool delivered = false;

    bool take()
    {
        std::lock_guard guard(lock);
        return !std::exchange(delivered, true);
    }
};

} // namespace

void DictationController::insert(const std::string& text, const std::optional<platform::RunningApplication>& into,
                                 const std::optional<FocusAnchor>& anchor)
{
    // Only the rewrite server rewrites; every other stored engine, the default "rules-only" included, never
    // asks a server.
    const std::string engine = Prefs::rewriteEngine();
    const auto endpoint = engine == LocalServer::rewriteEndpoint().id ? LocalServer::endpoint(engine) : std::nullopt;
    if (!endpoint || !m_collaborators.rewrite || !m_collaborators.isServerRunning(endpoint->id, 30.0)) {
        TextInserter::insert(text, into, anchor);
        return;
    }

    const double budget = std::max(static_cast<double>(Prefs::rewriteBudgetMS()) / 1000.0, 0.9);
    auto race = std::make_shared<RewriteRace>();
    // Both sides post the winner's insertion to the main loop; the controller is locked only there.
    auto settle = [race, weak = weak(), original = text, into, anchor](std::string result, bool rewritten) {
        if (!race->take())
            return;
        platform::mainLoop().post([weak, result = std::move(result), original, rewritten, into, anchor] {
            if (auto self = weak.lock())
                self->insertRewritten(result, original, rewritten, into, anchor);
        });
    };
    Log::write("rewrite requested budget=" + platform::Text::shortestDecimal(budget) + "s");
    platform::mainLoop().postAfter(budget, [settle, text] { settle(text, false); });
    m_collaborators.rewrite(text, *endpoint, budget + 2.0, [settle, text](LocalServer::TextResult result) {
        if (result) {
            settle(result.value(), true);
            return;
        }
        // Logged even when the deadline has already inserted the text.
        Log::write("rewrite failed: " + result.error().description());
        settle(text, false);
    });
}

void DictationController::insertRewritten(const std::string& text, const std::string& original, bool rewritten,
                                          const std::optional<platform::RunningApplication>& into,
                                          const std::optional<FocusAnchor>& anchor)
{
    if (!rewritten) {
        TextInserter::insert(text, into, anchor);
        return;
    }
    const std::string result = TextPipeline::process(text, TextPipeline::optionsFromPreferences());
    if (result != original)
        Log::write("rewrite applied " + std::to_string(platform::Text::length(original)) + " -> " +
                   std::to_string(platform::Text::length(result)) + " chars");
    TextInserter::insert(result, into, anchor);
}

void DictationController::beginFeedbackRecording()
{
    if (state() != State::idle)
        return;
    m_purpose = Purpose::feedback;
    beginRecording();
    if (state() == State::listening)
        return;
    m_purpose = Purpose::insert;
    platform::mainLoop().post([weak = weak()] {
        if (auto self = weak.lock())
            self->m_collaborators.showFeedback(std::nullopt);
    });
}

void DictationController::pasteLast()
{
    lastShortcutAt = now();
    if (auto text = History::mostRecentText()) {
        TextInserter::insert(*text, platform::workspace().frontApplication(), std::nullopt);
        return;
    }
    flash("No dictation yet");
}

void DictationController::runTestUtterance(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0) {
        Log::write("test utterance refused: seconds must be a finite number of at least 0");
        return;
    }
    if (state() != State::idle)
        return;
    beginRecording();
    if (state() != State::listening && !m_wantsRecording) {
        // The local server is being started: the test dictation begins, and its seconds start, once it is up.
        if (m_beginWhenServerStarts)
            m_testAfterServerStart = seconds;
        return;
    }
    armTestEnd(seconds);
}

void DictationController::armTestEnd(double seconds)
{
    // The longest the main loop's timer holds (2^31 - 1 ms, about 24.8 days); a longer test dictation ends
    // then, and its seconds convert to an integer without overflow.
    constexpr double kLongestTimer = 2147483647.0 / 1000.0;
    seconds = std::min(seconds, kLongestTimer);
    Log::write("test utterance started, will stop after " + std::to_string(static_cast<long long>(seconds)) + "s");
    // The test dictation ends after its seconds even when its capture came up late (a retry): then it ends
    // as soon as capture is up.
    const std::int64_t gen = m_generation;
    platform::mainLoop().postAfter(seconds, [weak = weak(), gen] {
        auto self = weak.lock();
        if (!self || self->m_generation != gen)
            return;
        if (self->state() == State::listening) {
            Log::write("test utterance ending");
            self->endRecording();
        } else if (self->state() == State::idle && self->m_wantsRecording) {
            self->endWhenReady();
        }
    });
}

} // namespace orvane
