#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QObject>

class QKeyEvent;

namespace orvane {

// An application-wide key-down monitor: while one exists, every key press of the application, and the
// shortcut check Qt makes before it, reaches the monitor first and goes no further. No shortcut or menu
// action runs and no field sees the key; the handler hears each press. Auto-repeats and lone modifier
// presses are heard too (the handler decides what they mean). The most recent monitor hears a key first
// and takes it. When the application loses the keyboard to another one, `left` runs: no key can come
// any more. Main thread.
class KeyMonitor : public QObject {
public:
    // A key press in the system's key vocabulary, translated from the event's native key code and modifier
    // state by the session's keyboard (platform::Keyboard::translate).
    struct Press {
        // The virtual key code; none when the event carries no native code or the key has no virtual code.
        std::optional<std::int64_t> keyCode;
        // Shift, Control, Mod1 (option) and Mod4 (command) of the native state, as KeyFlag bits; Lock, Mod2
        // (Num Lock) and the other modifiers are dropped.
        std::uint64_t modifiers = 0;
        // The key is a modifier (Shift, Control, Alt, Super, Caps Lock, on either side).
        bool modifierKey = false;
        bool isRepeat = false;
    };
    using Handler = std::function<void(const Press&)>;

    // Registers a monitor; none when there is no application to take keys from. The monitor is removed when
    // the returned object goes; the handler and `left` may delete their monitor.
    static std::unique_ptr<KeyMonitor> add(Handler handler, std::function<void()> left = nullptr);
    ~KeyMonitor() override;

    static Press translate(const QKeyEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    KeyMonitor(Handler handler, std::function<void()> left);

    Handler m_handler;
    std::function<void()> m_left;
};

} // namespace orvane
