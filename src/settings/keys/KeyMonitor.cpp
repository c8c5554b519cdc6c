#include "settings/keys/KeyMonitor.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include "platform/Keyboard.h"
#include "platform/Platform.h"

namespace orvane {

namespace {

// The modifier keys by position (both Commands, Shifts, Options, Controls, Caps Lock, Fn), as the key tap
// reports them: as modifier changes, never as key presses.
bool isModifierPosition(std::int64_t keyCode)
{
    return keyCode >= 54 && keyCode <= 63;
}

bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
        return true;
    default:
        return false;
    }
}

} // namespace

std::unique_ptr<KeyMonitor> KeyMonitor::add(Handler handler, std::function<void()> left)
{
    if (!QCoreApplication::instance())
        return nullptr;
    return std::unique_ptr<KeyMonitor>(new KeyMonitor(std::move(handler), std::move(left)));
}

KeyMonitor::KeyMonitor(Handler handler, std::function<void()> left)
    : m_handler(std::move(handler)), m_left(std::move(left))
{
    QCoreApplication::instance()->installEventFilter(this);
}

KeyMonitor::~KeyMonitor()
{
    if (auto* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

KeyMonitor::Press KeyMonitor::translate(const QKeyEvent& event)
{
    Press press;
    // Without the session's keyboard no key has a code: the capture keeps waiting.
    if (platform::services().keyboard) {
        const platform::NativeKey key = platform::keyboard().translate(event.nativeScanCode(), event.nativeModifiers());
        press.keyCode = key.keyCode;
        press.modifiers = key.flags;
    }
    press.modifierKey = (press.keyCode && isModifierPosition(*press.keyCode)) || isModifierKey(event.key());
    press.isRepeat = event.isAutoRepeat();
    return press;
}

bool KeyMonitor::eventFilter(QObject*, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Accepted: the key is the focused widget's, so no shortcut runs; its press then comes here.
        event->accept();
        return true;
    case QEvent::KeyPress: {
        const Press press = translate(*static_cast<QKeyEvent*>(event));
        // A copy: the handler may delete this monitor, which is not touched afterwards.
        const Handler handler = m_handler;
        handler(press);
        return true;
    }
    case QEvent::ApplicationDeactivate:
        if (m_left) {
            const std::function<void()> left = m_left; // may delete this monitor too
            left();
        }
        return false;
    default:
        return false;
    }
}

} // namespace orvane
