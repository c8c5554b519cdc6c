// The discard question of the dictation controller: the cancel key opens it and holds the finished text
// back for 10 s; a second press discards, the trigger key or the end of the window lets the text through,
// and Return continues the dictation with the held text in front.
#include "dictation/DictationController.h"

#include "foundations/History.h"
#include "foundations/Log.h"
#include "foundations/Trigger.h"
#include "platform/Platform.h"
#include "platform/Text.h"

namespace orvane {

namespace {

constexpr double kCancelDebounce = 0.15;
constexpr double kCancelWindowSeconds = 10.0;

bool isUppercase(const std::string& c)
{
    return platform::Text::upper(c) == c && platform::Text::lower(c) != c;
}

bool endsSentence(const std::string& c)
{
    return c == "." || c == "!" || c == "?" || c == "…";
}

} // namespace

void DictationController::setCancelArmed(bool armed)
{
    if (m_cancelArmed == armed)
        return;
    m_cancelArmed = armed;
    // Return and keypad Enter are taken from the other applications only while the question is open.
    updateSwallowable();
}

void DictationController::escapePressed()
{
    const double t = now();
    if (t - lastEscapeAt <= kCancelDebounce)
        return;
    lastEscapeAt = t;

    if (m_cancelArmed) {
        Log::write("cancel key pressed twice: discarding the utterance");
        m_pendingInsert = nullptr;
        m_pendingText.reset();
        m_resumePrefix.clear();
        setCancelArmed(false);
        if (m_cancelArmTimer)
            m_cancelArmTimer->invalidate();
        m_cancelArmTimer.reset();
        abort(m_generation, "Discarded");
        return;
    }
    if (state() == State::idle)
        return;

    const State was = state();
    setCancelArmed(true);
    Log::write("cancel key " + std::string(caseName(CancelKeyStore::current())) + ": armed to discard while " +
               std::string(caseName(was)));
    if (was == State::listening)
        endRecording();
    // The end of the recording may have committed at once (a server recording with nothing to upload): that
    // commit has closed the question or already holds its text in a window of its own.
    if (!m_cancelArmed || m_pendingInsert)
        return;
    armCancelWindow();
    m_hud->show("Discard?", discardQuestion());
}

void DictationController::armCancelWindow()
{
    if (m_cancelArmTimer)
        m_cancelArmTimer->invalidate();
    m_cancelArmTimer = platform::mainLoop().startTimer(kCancelWindowSeconds, [weak = weak()] {
        platform::mainLoop().post([weak] {
            if (auto self = weak.lock())
                self->flushPendingInsert();
        });
    });
}

bool DictationController::disarmCancel()
{
    if (!m_cancelArmed)
        return false;
    if (!m_pendingInsert) {
        setCancelArmed(false);
        if (m_cancelArmTimer)
            m_cancelArmTimer->invalidate();
        m_cancelArmTimer.reset();
        Log::write("cancel disarmed by the trigger key; keeping the recording");
        m_hud->show("Listening", std::nullopt);
        return true;
    }
    Log::write("cancel disarmed by the trigger key; inserting the held text");
    flushPendingInsert();
    return true;
}

void DictationController::flushPendingInsert()
{
    if (!m_pendingInsert)
        return;
    auto delivery = std::exchange(m_pendingInsert, nullptr);
    m_pendingText.reset();
    setCancelArmed(false);
    if (m_cancelArmTimer)
        m_cancelArmTimer->invalidate();
    m_cancelArmTimer.reset();
    m_hud->hide();
    Log::write("cancel window closed: keeping the utterance");
    delivery();
}

void DictationController::continueRecording()
{
    if (m_pendingText && m_pendingInsert) {
        Log::write("return while the confirmation is open: continuing the recording");
        // The held delivery is dropped unrun: the held text reaches the history and the target only through
        // the commit of the continued dictation.
        m_pendingInsert = nullptr;
        m_resumePrefix = *std::exchange(m_pendingText, std::nullopt);
        setCancelArmed(false);
        if (m_cancelArmTimer)
            m_cancelArmTimer->invalidate();
        m_cancelArmTimer.reset();
        m_hud->hide();
        beginRecording();
        return;
    }
    setCancelArmed(false);
    if (m_cancelArmTimer)
        m_cancelArmTimer->invalidate();
    m_cancelArmTimer.reset();
}

void DictationController::holdDelivery(std::function<void()> delivery, const std::string& text)
{
    setCancelArmed(true);
    m_pendingInsert = std::move(delivery);
    m_pendingText = text;
    armCancelWindow();
    Log::write("commit held " + std::to_string(platform::Text::length(text)) +
               " chars: waiting out the escape confirmation");
    m_hud->show("Discard?", discardQuestion());
}

void DictationController::deliverHeld(const std::string& text, const std::optional<platform::RunningApplication>& app,
                                      const std::optional<FocusAnchor>& anchor)
{
    Log::write("continued recording heard nothing new; inserting the " + std::to_string(platform::Text::length(text)) +
               " held chars");
    platform::mainLoop().post([weak = weak(), text, app, anchor] {
        auto self = weak.lock();
        if (!self)
            return;
        if (self->m_collaborators.deliver) {
            self->m_collaborators.deliver(Delivery{text, 0, 0, Purpose::insert, self->m_engineId});
            return;
        }
        // A held text is always pasted, whatever the purpose of the dictation that held it.
        History::append(text, 0, 0, self->m_engineId);
        self->insert(text, app, anchor);
    });
}

std::string DictationController::joinContinued(std::string_view held, std::string_view text)
{
    if (text.empty())
        return std::string(held);
    if (held.empty())
        return std::string(text);
    const auto heldChars = platform::Text::characters(held);
    if (!heldChars.empty() && endsSentence(heldChars.back()))
        return std::string(held) + " " + std::string(text);

    auto chars = platform::Text::characters(text);
    const std::string c = chars.front();
    if (isUppercase(c)) {
        bool keep = false;
        if (chars.size() > 1) {
            const std::string& n = chars[1];
            if (isUppercase(n))
                keep = true; // an acronym such as NASA
            else if (c == "I" && (n == "'" || n == "’" || !platform::Text::isLetter(n)))
                keep = true; // I'm, or the word I
        }
        if (!keep)
            chars.front() = platform::Text::lower(c);
    }
    std::string joined = std::string(held) + " ";
    for (const auto& ch : chars)
        joined += ch;
    return joined;
}

} // namespace orvane
