#include "foundations/Trigger.h"

#include "foundations/Prefs.h"
#include "platform/Keyboard.h"

namespace orvane {

std::int64_t keyCode(Trigger trigger)
{
    constexpr std::int64_t codes[] = {61, 54, 62, 63};
    return codes[static_cast<int>(trigger)];
}

std::uint64_t pasteModifiers(PasteShortcut shortcut)
{
    using namespace platform::KeyFlag;
    constexpr std::uint64_t flags[] = {control | command, control | option, shift | command, 0};
    return flags[static_cast<int>(shortcut)];
}

Trigger TriggerStore::current()
{
    return Prefs::trigger();
}
void TriggerStore::setCurrent(Trigger trigger)
{
    Prefs::setTrigger(trigger);
}

PasteShortcut PasteShortcutStore::current()
{
    return Prefs::pasteShortcut();
}
void PasteShortcutStore::setCurrent(PasteShortcut shortcut)
{
    Prefs::setPasteShortcut(shortcut);
}

CancelKey CancelKeyStore::current()
{
    return Prefs::cancelKey();
}
void CancelKeyStore::setCurrent(CancelKey key)
{
    Prefs::setCancelKey(key);
}

} // namespace orvane
