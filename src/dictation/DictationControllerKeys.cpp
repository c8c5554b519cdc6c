// The keyboard event tap of the dictation controller: installing it while the process may watch keys,
// the built-in trigger (a modifier key), and the key-down dispatch of the cancel key, the discard
// question's Return, the three recorded keys and the built-in paste-last shortcut; and the tap standing
// aside while the settings window records a key.
#include "dictation/DictationController.h"

#include <algorithm>

#include "foundations/KeyBinding.h"
#include "foundations/KeyRecording.h"
#include "foundations/Log.h"
#include "foundations/Prefs.h"
#include "foundations/Trigger.h"
#include "platform/Platform.h"

namespace orvane {

namespace {

using platform::KeyChord;
using platform::KeyEvent;
using platform::KeyVerdict;

constexpr double kRecheckSeconds = 2.0;
constexpr double kShortcutPause = 0.35;

bool matches(const std::optional<KeyBinding>& binding, const KeyEvent& event)
{
    return binding && binding->keyCode == event.keyCode && binding->modifiers == (event.flags & ModifierFlag::mask);
}

// Every combination of the modifiers in `optional` added to `required`.
void addChords(std::vector<KeyChord>& chords, std::int64_t keyCode, std::uint64_t required, std::uint64_t optional)
{
    for (std::uint64_t bits = 0; bits < 16; ++bits) {
        std::uint64_t extra = 0;
        const std::uint64_t each[] = {ModifierFlag::shift, ModifierFlag::control, ModifierFlag::option,
                                      ModifierFlag::command};
        for (int i = 0; i < 4; ++i)
            if (bits & (1u << i))
                extra |= each[i];
        if ((extra & ~optional) == 0)
            chords.push_back({keyCode, required | extra});
    }
}

} // namespace

bool DictationController::accessibilityTrusted() const
{
    return m_collaborators.accessibilityTrusted();
}

void DictationController::ensureHotkeyInstalled()
{
    if (!platform::services().keyboard)
        return;
    auto& keyboard = platform::keyboard();
    const bool trusted = accessibilityTrusted();
    if (keyboard.isInstalled() && !trusted) {
        keyboard.uninstall();
        m_swallowable.clear();
        m_loggedAccessibilityWait = false;
        Log::write("Accessibility revoked; dropped the hotkey tap");
        Diagnostics::event("hotkey.revoked");
    }
    if (!keyboard.isInstalled())
        installHotkey();
    if (keyboard.isInstalled() && trusted)
        return;
    platform::mainLoop().postAfter(kRecheckSeconds, [weak = weak()] {
        if (auto self = weak.lock())
            self->ensureHotkeyInstalled();
    });
}

void DictationController::installHotkey()
{
    if (!accessibilityTrusted()) {
        if (!m_loggedAccessibilityWait) {
            m_loggedAccessibilityWait = true;
            Log::write("waiting for Accessibility grant before installing the hotkey");
        }
        return;
    }
    const bool installed = platform::keyboard().install([weak = weak()](const KeyEvent& event) {
        auto self = weak.lock();
        if (!self)
            return KeyVerdict::pass;
        return self->handleKeyEvent(event);
    });
    if (!installed)
        return;
    m_swallowable.clear();
    updateSwallowable();
    Log::write("hotkey installed trigger=" + std::string(caseName(TriggerStore::current())));
}

KeyVerdict DictationController::handleKeyEvent(const KeyEvent& event)
{
    if (m_standingAside || heldSinceRecording(event))
        return KeyVerdict::pass;
    switch (event.type) {
    case KeyEvent::Type::keyDown:
        return handleKeyDown(event) ? KeyVerdict::swallow : KeyVerdict::pass;
    case KeyEvent::Type::flagsChanged:
        handleFlagsChanged(event);
        return KeyVerdict::pass;
    case KeyEvent::Type::keyUp:
        break;
    }
    return KeyVerdict::pass;
}

void DictationController::handleFlagsChanged(const KeyEvent& event)
{
    const Trigger trigger = TriggerStore::current();
    if (event.keyCode != keyCode(trigger))
        return;
    // The key's own state when the event happened decides: the event's modifier bit stays set on a release
    // while the same modifier is held on the other side (left Alt under right Alt).
    const bool down = event.isDown;
    const TriggerMode mode = Prefs::triggerMode();
    Log::write("trigger " + std::string(down ? "down" : "up") + " keycode=" + std::to_string(event.keyCode) +
               " mode=" + std::string(caseName(mode)));
    platform::mainLoop().post([weak = weak(), down] {
        if (auto self = weak.lock())
            self->triggerAction(down);
    });
}

void DictationController::triggerAction(bool down)
{
    if (Prefs::triggerMode() == TriggerMode::hold) {
        if (down) {
            supersede();
            disarmCancel();
            beginRecording();
        } else {
            endWhenReady();
        }
        return;
    }
    if (!down)
        return;
    if (m_cancelArmed && disarmCancel())
        return;
    switch (state()) {
    case State::idle:
        beginRecording();
        break;
    case State::listening:
        endRecording();
        break;
    case State::transcribing:
        supersede();
        break;
    }
}

bool DictationController::handleKeyDown(const KeyEvent& event)
{
    const std::uint64_t modifiers = event.flags & ModifierFlag::mask;
    const CancelKey cancel = CancelKeyStore::current();
    const bool isReturn = event.keyCode == 36 || event.keyCode == 76;
    bool isCancel = false;
    if (cancel == CancelKey::escape)
        isCancel = event.keyCode == 53;
    else
        isCancel =
            event.keyCode == (cancel == CancelKey::controlPeriod ? 47 : 44) && (modifiers & ModifierFlag::control);

    // 1. The cancel key.
    if (isCancel) {
        if (event.isRepeat)
            return false;
        if (state() != State::idle || m_cancelArmed) {
            queue(&DictationController::escapePressed);
            return Prefs::swallowEscapeWhileDictating();
        }
        return false;
    }
    // 2. Return or keypad Enter answers the discard question.
    if (isReturn && m_cancelArmed) {
        queue(&DictationController::continueRecording);
        return true;
    }
    // 3. The recorded trigger key: always a toggle.
    if (matches(Prefs::customKey(CustomKey::trigger), event)) {
        queue(&DictationController::customTriggerPressed);
        return true;
    }
    const double t = now();
    // 4. The recorded feedback key; 5. the recorded paste key.
    for (const auto& [key, line, action] :
         {std::tuple{CustomKey::feedback, "feedback hotkey ", &DictationController::beginFeedbackRecording},
          std::tuple{CustomKey::paste, "paste-last custom key ", &DictationController::pasteLast}}) {
        const auto binding = Prefs::customKey(key);
        if (!matches(binding, event))
            continue;
        if (!(t - lastShortcutAt > kShortcutPause))
            return false;
        lastShortcutAt = t;
        Log::write(line + binding->describe());
        queue(action);
        return true;
    }
    // 6. The built-in paste shortcut.
    const PasteShortcut shortcut = PasteShortcutStore::current();
    if (shortcut != PasteShortcut::disabled && event.keyCode == 9 && modifiers == pasteModifiers(shortcut)) {
        if (!(t - lastShortcutAt > kShortcutPause))
            return false;
        lastShortcutAt = t;
        Log::write("paste-last shortcut " + std::string(caseName(shortcut)));
        queue(&DictationController::pasteLast);
        return true;
    }
    return false;
}

void DictationController::queue(void (DictationController::*action)())
{
    platform::mainLoop().post([weak = weak(), action] {
        if (auto self = weak.lock())
            ((*self).*action)();
    });
}

void DictationController::customTriggerPressed()
{
    switch (state()) {
    case State::idle:
        if (m_cancelArmed)
            disarmCancel();
        else
            beginRecording();
        break;
    case State::listening:
        if (!disarmCancel())
            endRecording();
        break;
    case State::transcribing:
        supersede();
        break;
    }
}

// X11 cannot withdraw a key after the fact: the keys that a verdict may swallow right now are taken from
// the other applications beforehand, and only while they can be swallowed.
void DictationController::updateSwallowable()
{
    if (!platform::services().keyboard || !platform::keyboard().isInstalled())
        return;
    std::vector<KeyChord> chords;
    if ((state() != State::idle || m_cancelArmed) && Prefs::swallowEscapeWhileDictating()) {
        switch (CancelKeyStore::current()) {
        case CancelKey::escape:
            addChords(chords, 53, 0, ModifierFlag::mask);
            break;
        case CancelKey::controlPeriod:
            addChords(chords, 47, ModifierFlag::control, ModifierFlag::mask & ~ModifierFlag::control);
            break;
        case CancelKey::controlSlash:
            addChords(chords, 44, ModifierFlag::control, ModifierFlag::mask & ~ModifierFlag::control);
            break;
        }
    }
    if (m_cancelArmed) {
        chords.push_back({36, 0});
        chords.push_back({76, 0});
    }
    for (const CustomKey key : {CustomKey::trigger, CustomKey::feedback, CustomKey::paste})
        if (auto binding = Prefs::customKey(key))
            chords.push_back({binding->keyCode, binding->modifiers});
    if (const PasteShortcut shortcut = PasteShortcutStore::current(); shortcut != PasteShortcut::disabled)
        chords.push_back({9, pasteModifiers(shortcut)});
    // Nothing is taken from the settings window while it records a key.
    if (m_standingAside)
        chords.clear();
    if (chords == m_swallowable)
        return;
    m_swallowable = chords;
    platform::keyboard().setSwallowable(std::move(chords));
}

void DictationController::keyRecordingChanged()
{
    const bool aside = KeyRecording::active();
    if (aside == m_standingAside)
        return;
    m_standingAside = aside;
    m_heldSinceRecording.clear();
    if (!aside && platform::services().keyboard) {
        // The key that ended the recording is stored in a later turn, maybe after the tap hears its press.
        std::vector<std::int64_t> keys = {keyCode(TriggerStore::current()), 9, 53, 47, 44, 36, 76};
        if (auto ending = KeyRecording::endingKey())
            keys.push_back(*ending);
        for (const CustomKey key : {CustomKey::trigger, CustomKey::feedback, CustomKey::paste})
            if (auto binding = Prefs::customKey(key))
                keys.push_back(binding->keyCode);
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        for (const std::int64_t key : keys)
            if (platform::keyboard().isKeyDown(key))
                m_heldSinceRecording.push_back(key);
    }
    updateSwallowable();
}

bool DictationController::heldSinceRecording(const KeyEvent& event)
{
    auto held = std::find(m_heldSinceRecording.begin(), m_heldSinceRecording.end(), event.keyCode);
    if (held == m_heldSinceRecording.end())
        return false;
    const bool released = event.type == KeyEvent::Type::keyUp || (event.type == KeyEvent::Type::flagsChanged &&
                                                                  !platform::keyboard().isKeyDown(event.keyCode));
    if (released)
        m_heldSinceRecording.erase(held);
    return true;
}

} // namespace orvane
