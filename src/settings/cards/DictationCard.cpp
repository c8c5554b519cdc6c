#include "settings/cards/DictationCard.h"

#include "foundations/KeyNames.h"
#include "foundations/Log.h"
#include "foundations/Prefs.h"
#include "foundations/Trigger.h"
#include "foundations/kit/PickRow.h"
#include "settings/SettingsState.h"
#include "settings/controls/ChoiceRow.h"

namespace orvane::DictationCard {

namespace {

void logKey(const char* prefix, const std::optional<KeyBinding>& key)
{
    Log::write(prefix + (key ? key->describe() : std::string("cleared")));
}

template <class E> std::vector<E> cases()
{
    const auto all = allCases<E>();
    return {all.begin(), all.end()};
}

} // namespace

std::string_view modeTitle(TriggerMode mode)
{
    constexpr std::string_view titles[] = {"Press to start / stop", "Hold", "Hands-free"};
    return titles[static_cast<int>(mode)];
}

CardContent content(SettingsState& state)
{
    auto* trigger = new TriggerChoiceRow(state.trigger.binding(), state.customTrigger.binding());
    auto* mode = PickRow::make<TriggerMode>(
        "HOW IT WORKS", cases<TriggerMode>(), [](const TriggerMode& m) { return std::string(modeTitle(m)); },
        state.triggerMode.binding());
    auto* cancel = PickRow::make<CancelKey>(
        "THE KEY THAT CANCELS", cases<CancelKey>(), [](const CancelKey& key) { return displayName(key); },
        state.cancelKey.binding());
    auto* paste = new PasteChoiceRow(state.pasteShortcut.binding(), state.customPaste.binding());
    trigger->setObjectName(QStringLiteral("trigger"));
    mode->setObjectName(QStringLiteral("triggerMode"));
    cancel->setObjectName(QStringLiteral("cancelKey"));
    paste->setObjectName(QStringLiteral("pasteShortcut"));
    return {{trigger, mode, cancel, paste}, [=](const SettingsEvaluation&) {
                trigger->refresh();
                mode->picker()->refresh();
                cancel->picker()->refresh();
                paste->refresh();
            }};
}

void reactions(SettingsState& state)
{
    state.trigger.react([](const Trigger& trigger) {
        TriggerStore::setCurrent(trigger);
        Log::write("trigger changed to " + std::string(caseName(trigger)));
    });
    state.customTrigger.react([](const std::optional<KeyBinding>& key) {
        Prefs::setCustomKey(CustomKey::trigger, key);
        logKey("custom trigger ", key);
    });
    state.triggerMode.react([](const TriggerMode& mode) {
        Prefs::setTriggerMode(mode);
        Log::write("trigger mode changed to " + std::string(caseName(mode)));
    });
    state.cancelKey.react([](const CancelKey& key) {
        CancelKeyStore::setCurrent(key);
        Log::write("cancel key changed to " + std::string(caseName(key)));
    });
    state.pasteShortcut.react([](const PasteShortcut& shortcut) {
        PasteShortcutStore::setCurrent(shortcut);
        Log::write("paste-last shortcut changed to " + std::string(caseName(shortcut)));
    });
    state.customPaste.react([](const std::optional<KeyBinding>& key) {
        Prefs::setCustomKey(CustomKey::paste, key);
        logKey("custom paste key ", key);
    });
}

} // namespace orvane::DictationCard
