#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "foundations/KeyBinding.h"
#include "foundations/kit/Binding.h"
#include "settings/keys/KeyMonitor.h"

namespace orvane {

// The recording of one key by one recorder (KeyRecorder, KeyChip): idle or capturing. start() registers a
// key-down monitor and announces the capture (KeyRecording), so the key tap stands aside; the next key
// press records a binding, Escape (virtual key 53, with any modifiers) cancels, and both end the capture.
// A recorded key is written into the binding first, then handed to the callback. Lone modifiers, lock keys
// (Caps Lock, Num Lock, Scroll Lock), auto-repeats and keys without a virtual key code record nothing: the
// capture goes on waiting. Every key pressed during a capture is swallowed. stop() abandons a capture; it
// also runs when the object goes, when the application loses the keyboard to another one, and when a
// pop-up of the application opens (a menu, a list): the keys pressed there are the pop-up's.
//
// The capture holds a monitor, and has announced itself, exactly while it is capturing with a monitor:
// without an application to take keys from it shows its capturing state but records nothing. Main thread.
class KeyCapture {
public:
    using Callback = std::function<void(const std::optional<KeyBinding>&)>;

    // `changed` runs after each start and stop, so that the owner shows the new state.
    KeyCapture(Binding<std::optional<KeyBinding>> binding, Callback onCapture, std::function<void()> changed);
    ~KeyCapture();
    KeyCapture(const KeyCapture&) = delete;
    KeyCapture& operator=(const KeyCapture&) = delete;

    bool capturing() const { return m_capturing; }
    bool holdsMonitor() const { return m_monitor != nullptr; }
    void start();
    void stop();
    // Ends a capture without running `changed` and without reading the binding: for a view that leaves the
    // screen, whose bindings may be gone already (a window being destroyed hides its views last).
    void abandon();

    const Binding<std::optional<KeyBinding>>& binding() const { return m_binding; }
    // A recorder's title: `waiting` during a capture, the bound key's description, else `unbound`.
    std::string title(std::string_view waiting, std::string_view unbound) const;
    // Sets the binding to none and calls the callback with none; a capture under way goes on.
    void clear();

private:
    void pressed(const KeyMonitor::Press& press);
    void endWatch();
    // Ends a capture; `key` is the press that ended it, if one did.
    void finish(std::optional<std::int64_t> key);

    Binding<std::optional<KeyBinding>> m_binding;
    Callback m_onCapture;
    std::function<void()> m_changed;
    bool m_capturing = false;
    std::unique_ptr<KeyMonitor> m_monitor;
    // Ends the capture when a pop-up opens; exists exactly while the monitor does.
    std::unique_ptr<QObject> m_popups;
};

} // namespace orvane
