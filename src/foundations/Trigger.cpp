#include "foundations/Trigger.h"

#include "platform/Keyboard.h"
#include "platform/Platform.h"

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

namespace {

template <class E> E readChoice(const char* key, E fallback)
{
    auto stored = platform::defaults().string(key);
    if (!stored)
        return fallback;
    return caseNamed<E>(*stored).value_or(fallback);
}

template <class E> void storeChoice(const char* key, E value)
{
    platform::defaults().setString(key, std::string(caseName(value)));
    platform::notifications().post(TriggerStore::changed);
}

} // namespace

Trigger TriggerStore::current()
{
    return readChoice("trigger", Trigger::rightOption);
}
void TriggerStore::setCurrent(Trigger trigger)
{
    storeChoice("trigger", trigger);
}

PasteShortcut PasteShortcutStore::current()
{
    return readChoice("pasteShortcut", PasteShortcut::controlCommandV);
}
void PasteShortcutStore::setCurrent(PasteShortcut shortcut)
{
    storeChoice("pasteShortcut", shortcut);
}

CancelKey CancelKeyStore::current()
{
    return readChoice("cancelKey", CancelKey::escape);
}
void CancelKeyStore::setCurrent(CancelKey key)
{
    storeChoice("cancelKey", key);
    platform::notifications().post(orvaneCancelKeyChanged);
}

} // namespace orvane
