#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvane::platform {

// Modifier bits of key events: the values the system stores and compares (the same bits as the stored
// key bindings use). Other bits never appear in a key event.
namespace KeyFlag {
inline constexpr std::uint64_t shift = 0x20000;
inline constexpr std::uint64_t control = 0x40000;
inline constexpr std::uint64_t option = 0x80000;
inline constexpr std::uint64_t command = 0x100000;
inline constexpr std::uint64_t mask = 0x1E0000;
} // namespace KeyFlag

// One key event as the tap hears it. keyCode is the system's virtual key code (the key's position:
// 9 is V, 53 Escape, 61 right Option); keys that have no such code are never reported.
struct KeyEvent {
    enum class Type { keyDown, keyUp, flagsChanged };

    Type type = Type::keyDown;
    std::int64_t keyCode = 0;
    // The modifiers held, after this event: a flagsChanged event of right Option going down carries
    // KeyFlag::option, the one of it going up carries it no more (unless left Option is still held).
    std::uint64_t flags = 0;
    // A key-down made by the key's auto-repeat rather than by a new press.
    bool isRepeat = false;
    // A flagsChanged event: whether the key that changed is held after this event, as the tap saw it when
    // the event happened (a quick tap is over by the time the event is handled, so a later query of the
    // key's state would read its press as a release).
    bool isDown = false;

    bool operator==(const KeyEvent&) const = default;
};

// A key press that the toolkit delivered to one of this application's own windows, in the system's terms.
struct NativeKey {
    std::optional<std::int64_t> keyCode; // none when the key has no virtual key code
    std::uint64_t flags = 0;             // KeyFlag bits
};

enum class KeyVerdict { pass, swallow };

// A key with exactly these modifiers held (KeyFlag bits; Caps Lock and Num Lock do not count).
struct KeyChord {
    std::int64_t keyCode = 0;
    std::uint64_t modifiers = 0;

    bool operator==(const KeyChord&) const = default;
};

// The keyboard of the whole login session: an event tap that hears every key and modifier change, the
// state of the keys, and synthetic key events.
//
// The tap's callback runs on the main loop, one event at a time in the order the keys were pressed, and
// must return quickly. A key can only be withheld from the focused application when it was declared
// swallowable beforehand (setSwallowable): such a chord is held back until the callback's verdict, then
// passed on or swallowed as the verdict says (passed on when no verdict comes within a second: a busy
// main loop never holds the user's keyboard). For every other key the verdict is ignored and the key
// reaches the application as usual. After a swallowed chord, every key event until the chord's key is
// released (its auto-repeats, the release of its modifiers) is swallowed too; these still reach the
// callback, the auto-repeats as key-downs with isRepeat. Auto-repeats of other keys are not heard.
//
// Keys that this object types itself (postKey, pasteChord, and the user's modifiers it lifts and
// presses again around a paste) never reach the callback.
//
// Nothing here logs keys: every keystroke of the session passes through the tap.
//
// Calls are made on the main thread.
class Keyboard {
public:
    using Callback = std::function<KeyVerdict(const KeyEvent&)>;

    virtual ~Keyboard() = default;

    // Starts the tap; from then on every key event is handed to the callback. Installing again replaces
    // the callback. False when no tap can be made (no display, or it lacks what isTrusted() needs).
    virtual bool install(Callback callback) = 0;
    // Stops the tap and releases every swallowable chord; events still queued are dropped.
    virtual void uninstall() = 0;
    virtual bool isInstalled() const = 0;

    // Replaces the set of chords that may be swallowed. Only these are taken from the other applications,
    // so declare a chord only while a verdict may swallow it. Returns the chords that could not be taken:
    // held by another application, naming no key, or with modifiers other than KeyFlag bits; those reach
    // the callback but cannot be swallowed. Without an installed tap nothing is taken and every chord is
    // returned; uninstall() forgets the set.
    virtual std::vector<KeyChord> setSwallowable(std::vector<KeyChord> chords) = 0;

    // Whether this process can hear the session's keys and type keys into it. Asks the desktop each time.
    virtual bool isTrusted() = 0;
    // The modifiers held in the session right now (KeyFlag bits).
    virtual std::uint64_t modifierFlags() = 0;
    // Whether the key is held down in the session right now (any keyboard, synthetic keys included).
    virtual bool isKeyDown(std::int64_t keyCode) = 0;

    // Types one key event into the session. On a key-down the modifiers in `flags` are pressed first, on
    // a key-up they are released after the key; modifiers the user holds are left alone. False when the
    // key names no key or the session takes no synthetic keys; nothing stays pressed then.
    virtual bool postKey(std::int64_t keyCode, bool down, std::uint64_t flags) = 0;

    // Types the desktop's paste chord into the focused window: Control+V, or Shift+Control+V when
    // `windowClass` (the window's class name, case-insensitive; empty when unknown) names a terminal
    // emulator. The chord arrives as exactly that even while the user holds other modifiers: those are
    // released before it and pressed again afterwards if the user still holds them. The key-up of V
    // follows its key-down after `gapSeconds` (0 to 1; other values type nothing and give false); the call
    // blocks its thread for that long. False when the chord could not be typed; every key it pressed is
    // released again, and the user's modifiers are restored, in that case too.
    virtual bool pasteChord(const std::string& windowClass, double gapSeconds) = 0;

    // A key event of this application's own windows, given by its native key code and modifier state as
    // the toolkit reports them (on X11 the keycode and the core state mask; a code of 0 names no key): its
    // virtual key code, and the KeyFlag bits of the state, Caps Lock, Num Lock and the other modifiers
    // dropped. Asks nothing of the session.
    virtual NativeKey translate(std::uint32_t nativeCode, std::uint32_t nativeState) const = 0;
};

} // namespace orvane::platform
