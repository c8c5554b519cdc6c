#include "foundations/Trigger.h"

#include "platform/Platform.h"

namespace orvane {

std::int64_t keyCode(Trigger trigger)
{
    constexpr std::int64_t codes[] = {61, 54, 62, 63};
    return codes[static_cast<int>(trigger)];
}

std::string_view displayName(Trigger trigger)
{
    constexpr std::string_view names[] = {"Right Option", "Right Command", "Right Control", "Fn / Globe"};
    return names[static_cast<int>(trigger)];
}

std::string_view glyph(Trigger trigger)
{
    constexpr std::string_view glyphs[] = {"⌥", "⌘", "⌃", "fn"};
    return glyphs[static_cast<int>(trigger)];
}

std::string_view chipLabel(PasteShortcut shortcut)
{
    constexpr std::string_view labels[] = {"⌃⌘V", "⌃⌥V", "⇧⌘V", "Off"};
    return labels[static_cast<int>(shortcut)];
}

std::string_view glyph(CancelKey key)
{
    constexpr std::string_view glyphs[] = {"⎋", "⌃.", "⌃/"};
    return glyphs[static_cast<int>(key)];
}

std::string_view settingsLabel(CancelKey key)
{
    constexpr std::string_view labels[] = {"Escape (⎋)", "Control . (⌃.)", "Control / (⌃/)"};
    return labels[static_cast<int>(key)];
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
