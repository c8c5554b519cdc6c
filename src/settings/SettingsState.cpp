#include "settings/SettingsState.h"

#include <algorithm>

#include "foundations/History.h"
#include "foundations/Log.h"
#include "platform/Platform.h"

namespace orvane {

SettingsValueBase::SettingsValueBase(SettingsState& owner, std::string_view name) : m_owner(owner), m_name(name)
{
    owner.add(this);
}

void SettingsValueBase::changed()
{
    m_owner.noteChange(this);
}

bool SettingsState::Changes::contains(const SettingsValueBase& value) const
{
    return std::find(values.begin(), values.end(), &value) != values.end();
}

bool SettingsState::Changes::only(const SettingsValueBase& value) const
{
    return values.size() == 1 && values.front() == &value;
}

SettingsState::SettingsState() = default;

SettingsState::~SettingsState()
{
    *m_alive = false;
}

void SettingsState::add(SettingsValueBase* value)
{
    m_values.push_back(value);
}

void SettingsState::setObserver(std::function<void(const Changes&)> observer)
{
    m_observer = std::move(observer);
}

void SettingsState::noteChange(const SettingsValueBase* value)
{
    if (std::find(m_changed.begin(), m_changed.end(), value) == m_changed.end())
        m_changed.push_back(value);
    if (m_settling || m_scheduled)
        return;
    m_scheduled = true;
    platform::mainLoop().post([this, alive = std::weak_ptr<bool>(m_alive)] {
        if (auto held = alive.lock(); held && *held) {
            m_scheduled = false;
            settle();
        }
    });
}

void SettingsState::settle()
{
    if (m_settling)
        return;
    m_settling = true;
    bool settled = false;
    for (int pass = 0; pass < maximumPasses && !settled; ++pass) {
        settled = true;
        for (SettingsValueBase* value : m_values) {
            if (value->differs()) {
                settled = false;
                value->react();
            }
        }
    }
    if (!settled) {
        std::string names;
        for (SettingsValueBase* value : m_values) {
            if (value->differs()) {
                names += (names.empty() ? "" : ", ") + std::string(value->name());
                value->accept();
            }
        }
        Log::write("settings reactions did not settle: " + names);
    }
    m_settling = false;
    if (m_changed.empty() || !m_observer)
        return;
    Changes changes{std::move(m_changed)};
    m_changed.clear();
    m_observer(changes);
}

void SettingsState::readStored()
{
    microphone.reset(PermissionState::unknown);
    speechRecognition.reset(PermissionState::unknown);
    accessibility.reset(PermissionState::unknown);
    historyAlert.reset(std::nullopt);
    historyPath.reset(History::directory().string());
    trigger.reset(TriggerStore::current());
    pasteShortcut.reset(PasteShortcutStore::current());
    cancelKey.reset(CancelKeyStore::current());
    triggerMode.reset(Prefs::triggerMode());
    hudStyle.reset(Prefs::hudStyle());
    theme.reset(Prefs::theme());
    const PillOutline outline = Prefs::pillOutline();
    pillOutline.reset(outline);
    outlineHex.reset(outline.stored());
    activeSection.reset("dictation");
    textSize.reset(Prefs::windowTextSize());
    language.reset(Prefs::language());
    insertMode.reset(Prefs::insertMode());
    restoreClipboard.reset(Prefs::restoreClipboard());
    retention.reset(Prefs::historyRetentionDays());
    conflicts.reset({});
    inputName.reset(platform::audio().defaultInputName().value_or(unknownInputName));
    dictationEngine.reset(Prefs::dictationEngine());
    rewriteEngine.reset(Prefs::rewriteEngine());
    budget.reset(Prefs::rewriteBudgetMS());
    stripFillers.reset(Prefs::stripFillers());
    spokenPunctuation.reset(Prefs::spokenPunctuation());
    autoCapitalize.reset(Prefs::autoCapitalize());
    trailingPeriod.reset(Prefs::trailingPeriod());
    showMore.reset(Prefs::settingsExpanded());
    dictionaryPath.reset(DictionaryStore::fileURL().string());
    hudMaterial.reset(Prefs::hudMaterial());
    customTrigger.reset(Prefs::customKey(CustomKey::trigger));
    customPaste.reset(Prefs::customKey(CustomKey::paste));
    customFeedback.reset(Prefs::customKey(CustomKey::feedback));
    autoStop.reset(Prefs::autoStopMinutes());
    windowStyle.reset(Prefs::windowStyle());
    swallowEscape.reset(Prefs::swallowEscapeWhileDictating());
    launchAtLogin.reset(platform::loginService().isRegistered());
    rules.reset(DictionaryStore::rules());
    autoLanguage.reset(Prefs::recognitionLanguage().empty());
    m_changed.clear();
}

int permissionCount(const SettingsState& state)
{
    int count = 0;
    for (PermissionState value : {state.microphone(), state.speechRecognition(), state.accessibility()})
        if (value == PermissionState::granted)
            ++count;
    return count;
}

} // namespace orvane
