// Where a finished dictation goes, and the small entry points around it: the feedback dictation, pasting
// the newest dictation again, and the timed test dictation.
#include <cmath>

#include "dictation/DictationController.h"
#include "dictation/TextInserter.h"
#include "foundations/History.h"
#include "foundations/Log.h"
#include "platform/Platform.h"
#include "platform/Text.h"

namespace orvane {

void DictationController::deliver(const Delivery& delivery)
{
    if (m_collaborators.deliver) {
        m_collaborators.deliver(delivery);
        return;
    }
    // The history comes first: the text is kept even when what follows fails.
    History::append(delivery.text, delivery.seconds, delivery.latency, delivery.engine);
    auto app = std::exchange(m_targetApp, std::nullopt);
    auto anchor = std::exchange(m_focusAnchor, std::nullopt);
    if (delivery.purpose == Purpose::insert) {
        TextInserter::insert(delivery.text, app, anchor);
        return;
    }
    Log::write("feedback dictation captured " + std::to_string(platform::Text::length(delivery.text)) + " chars");
    platform::mainLoop().post([weak = weak(), text = delivery.text] {
        if (auto self = weak.lock())
            self->m_collaborators.showFeedback(text);
    });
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
    if (state() != State::listening && !m_wantsRecording)
        return;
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
