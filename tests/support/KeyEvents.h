#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include <QAbstractAnimation>
#include <QApplication>
#include <QKeyEvent>
#include <QVariantAnimation>
#include <QWidget>

#include "foundations/KeyBinding.h"

namespace orvane {

// Recorded keys in test failures: "{keyCode, modifiers}".
inline void PrintTo(const KeyBinding& key, std::ostream* out)
{
    *out << "{" << key.keyCode << ", 0x" << std::hex << key.modifiers << std::dec << "}";
}

} // namespace orvane

namespace orvane::test {

// A key as the X server reports it: its X11 keycode (evdev code + 8) and Qt's key and text for it.
struct X11Key {
    quint32 keycode;
    Qt::Key key;
    const char* text = "";
};

namespace keys {
inline constexpr X11Key a{38, Qt::Key_A, "a"};
inline constexpr X11Key q{24, Qt::Key_Q, "q"};
inline constexpr X11Key space{65, Qt::Key_Space, " "};
inline constexpr X11Key f5{71, Qt::Key_F5};
inline constexpr X11Key escape{9, Qt::Key_Escape, "\x1b"};
inline constexpr X11Key leftControl{37, Qt::Key_Control};
inline constexpr X11Key leftShift{50, Qt::Key_Shift};
inline constexpr X11Key capsLock{66, Qt::Key_CapsLock};
inline constexpr X11Key numLock{77, Qt::Key_NumLock};
inline constexpr X11Key scrollLock{78, Qt::Key_ScrollLock};
inline constexpr X11Key down{116, Qt::Key_Down};
inline constexpr X11Key print{107, Qt::Key_Print}; // no virtual key code
} // namespace keys

// The X11 modifier state bits of a key event.
namespace x11state {
inline constexpr quint32 shift = 1, lock = 2, control = 4, mod1 = 8, mod2 = 16, mod4 = 64;
}

// Presses a key as the X server reports it into the application: a key event with its native scan code
// and modifier state, sent to `target` the way Qt hands a key to the focused widget (its shortcuts are
// tried first). True when the event was taken (by a shortcut, the widget or a monitor).
inline bool pressKey(QWidget* target, const X11Key& key, quint32 state = 0, bool repeat = false)
{
    Qt::KeyboardModifiers modifiers;
    if (state & x11state::shift)
        modifiers |= Qt::ShiftModifier;
    if (state & x11state::control)
        modifiers |= Qt::ControlModifier;
    if (state & x11state::mod1)
        modifiers |= Qt::AltModifier;
    if (state & x11state::mod4)
        modifiers |= Qt::MetaModifier;
    QKeyEvent event(QEvent::KeyPress, key.key, modifiers, key.keycode, 0, state, QString::fromLatin1(key.text), repeat);
    return QApplication::sendEvent(target, &event);
}

// Runs every animation under `root` to its end and lets layouts settle.
inline void runAnimationsToEnd(QObject& root)
{
    for (auto* animation : root.findChildren<QVariantAnimation*>())
        if (animation->state() == QAbstractAnimation::Running)
            animation->setCurrentTime(animation->totalDuration());
    for (int round = 0; round < 4; ++round)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

} // namespace orvane::test
