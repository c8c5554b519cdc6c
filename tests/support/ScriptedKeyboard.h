#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/Keyboard.h"
#include "platform/x11/KeyCodes.h"

namespace orvane::test {

// A platform::Keyboard for tests of the key dispatch and of insertion. The test plays the user: deliver()
// hands an event to the installed callback at once, on the test's thread (the real tap calls it from the
// main loop), and tells whether the focused application would have seen the key. Control surface: trust,
// whether the tap can be installed, the modifiers and keys held, the chords another application holds,
// whether typing works. Record: installs, the swallowable sets in order, every key posted, every paste.
// Main thread only, like the real one.
class ScriptedKeyboard final : public platform::Keyboard {
public:
    struct PostedKey {
        std::int64_t keyCode;
        bool down;
        std::uint64_t flags;
        bool operator==(const PostedKey&) const = default;
    };
    struct Paste {
        std::string windowClass;
        double gapSeconds;
        bool operator==(const Paste&) const = default;
    };
    struct Delivery {
        bool heard = false;                                        // a tap was installed
        platform::KeyVerdict verdict = platform::KeyVerdict::pass; // the callback's answer
        bool swallowed = false; // the application did not see the key: a swallowable chord, swallowed
    };

    // Control surface.
    bool trusted = true;
    bool installSucceeds = true;
    std::uint64_t flags = 0;
    std::set<std::int64_t> keysDown;
    std::vector<platform::KeyChord> heldElsewhere; // setSwallowable reports these as not taken
    bool typingWorks = true;

    // Record.
    int installs = 0;
    int uninstalls = 0;
    std::vector<std::vector<platform::KeyChord>> swallowableSets;
    std::vector<platform::KeyChord> swallowable; // the chords taken now
    std::vector<PostedKey> posted;
    std::vector<Paste> pastes;

    static platform::KeyEvent keyDown(std::int64_t keyCode, std::uint64_t flags = 0, bool isRepeat = false)
    {
        return {platform::KeyEvent::Type::keyDown, keyCode, flags, isRepeat};
    }
    static platform::KeyEvent keyUp(std::int64_t keyCode, std::uint64_t flags = 0)
    {
        return {platform::KeyEvent::Type::keyUp, keyCode, flags, false};
    }
    static platform::KeyEvent flagsChanged(std::int64_t keyCode, std::uint64_t flags, bool down)
    {
        return {platform::KeyEvent::Type::flagsChanged, keyCode, flags, false, down};
    }

    // The user presses (down) or lets go of a modifier key, as the session reports it: the key's state
    // changes first, then the tap hears a modifier change carrying every modifier still held, whichever
    // side holds it.
    Delivery modifier(std::int64_t keyCode, bool down)
    {
        if (down)
            keysDown.insert(keyCode);
        else
            keysDown.erase(keyCode);
        flags = 0;
        for (const std::int64_t held : keysDown)
            flags |= modifierBit(held);
        return deliver(flagsChanged(keyCode, flags, down));
    }
    // The modifier bit of a modifier key's code (both sides), 0 for any other key.
    static std::uint64_t modifierBit(std::int64_t keyCode)
    {
        switch (keyCode) {
        case 54:
        case 55:
            return platform::KeyFlag::command;
        case 56:
        case 60:
            return platform::KeyFlag::shift;
        case 58:
        case 61:
            return platform::KeyFlag::option;
        case 59:
        case 62:
            return platform::KeyFlag::control;
        default:
            return 0;
        }
    }

    Delivery deliver(const platform::KeyEvent& event)
    {
        Delivery delivery;
        if (!m_callback)
            return delivery;
        delivery.heard = true;
        const Callback callback = m_callback; // the callback may install another one
        delivery.verdict = callback(event);
        const platform::KeyChord chord{event.keyCode, event.flags & platform::KeyFlag::mask};
        delivery.swallowed = delivery.verdict == platform::KeyVerdict::swallow &&
                             event.type == platform::KeyEvent::Type::keyDown &&
                             std::find(swallowable.begin(), swallowable.end(), chord) != swallowable.end();
        return delivery;
    }

    bool install(Callback callback) override
    {
        ++installs;
        if (!installSucceeds)
            return false;
        m_callback = std::move(callback);
        return true;
    }
    void uninstall() override
    {
        ++uninstalls;
        m_callback = nullptr;
        swallowable.clear();
    }
    bool isInstalled() const override { return m_callback != nullptr; }

    std::vector<platform::KeyChord> setSwallowable(std::vector<platform::KeyChord> chords) override
    {
        swallowableSets.push_back(chords);
        swallowable.clear();
        if (!m_callback)
            return chords;
        std::vector<platform::KeyChord> failed;
        for (const auto& chord : chords) {
            const bool held = std::find(heldElsewhere.begin(), heldElsewhere.end(), chord) != heldElsewhere.end();
            if (held || (chord.modifiers & ~platform::KeyFlag::mask))
                failed.push_back(chord);
            else
                swallowable.push_back(chord);
        }
        return failed;
    }

    bool isTrusted() override { return trusted; }
    std::uint64_t modifierFlags() override { return flags; }
    bool isKeyDown(std::int64_t keyCode) override { return keysDown.count(keyCode) > 0; }

    bool postKey(std::int64_t keyCode, bool down, std::uint64_t keyFlags) override
    {
        if (!typingWorks)
            return false;
        posted.push_back({keyCode, down, keyFlags});
        return true;
    }
    // Records the paste; never sleeps.
    bool pasteChord(const std::string& windowClass, double gapSeconds) override
    {
        if (!typingWorks)
            return false;
        pastes.push_back({windowClass, gapSeconds});
        return true;
    }
    // The tests hand the application key events as an X server makes them, so these read as X11 ones.
    platform::NativeKey translate(std::uint32_t nativeCode, std::uint32_t nativeState) const override
    {
        platform::NativeKey key;
        if (nativeCode != 0)
            key.keyCode = platform::virtualKeyForX11Keycode(nativeCode);
        key.flags = platform::keyFlagsForX11State(nativeState);
        return key;
    }

private:
    Callback m_callback;
};

} // namespace orvane::test
