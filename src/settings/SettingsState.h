#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dictation/Dictionary.h"
#include "foundations/CaseNames.h"
#include "foundations/KeyBinding.h"
#include "foundations/Prefs.h"
#include "foundations/Trigger.h"
#include "foundations/kit/Binding.h"

namespace orvane {

// The state of one privacy permission as the settings window shows it.
enum class PermissionState { granted, denied, notDetermined, restricted, unknown };
template <>
inline constexpr std::array<std::string_view, 5> caseNames<PermissionState> = {"granted", "denied", "notDetermined",
                                                                               "restricted", "unknown"};

// The question or report the settings window shows about clearing the history.
struct HistoryAlert {
    enum class Kind { clearFailed, confirmClear };
    Kind kind = Kind::confirmClear;
    std::string message; // clearFailed: the failure's text, shown as it is

    static HistoryAlert confirmClear() { return {Kind::confirmClear, {}}; }
    static HistoryAlert clearFailed(std::string message) { return {Kind::clearFailed, std::move(message)}; }
    // The alert's identity: "clearFailed" or "confirmClear".
    std::string_view id() const { return kind == Kind::clearFailed ? "clearFailed" : "confirmClear"; }

    bool operator==(const HistoryAlert&) const = default;
};

class SettingsState;

// One value of the settings window's state, with the value its reaction last saw. Part of a SettingsState,
// which lists its values in declaration order.
class SettingsValueBase {
public:
    SettingsValueBase(const SettingsValueBase&) = delete;
    SettingsValueBase& operator=(const SettingsValueBase&) = delete;
    virtual ~SettingsValueBase() = default;

    std::string_view name() const { return m_name; }

protected:
    SettingsValueBase(SettingsState& owner, std::string_view name);
    // The value now differs from what it was: the owner notes it and settles in a later turn.
    void changed();

    SettingsState& m_owner;

private:
    friend class SettingsState;
    virtual bool differs() const = 0; // from the value last reacted to
    virtual void react() = 0;         // takes the value as reacted to, then runs the reaction with it
    virtual void accept() = 0;        // takes the value as reacted to without running the reaction

    std::string_view m_name;
};

// A value of type T. set() is a change (its reaction runs when the state settles); reset() gives the value
// it starts from (no reaction ever runs for it). Main thread.
template <class T> class SettingsValue final : public SettingsValueBase {
public:
    using Reaction = std::function<void(const T&)>;

    SettingsValue(SettingsState& owner, std::string_view name, T initial = T{})
        : SettingsValueBase(owner, name), m_value(initial), m_reacted(std::move(initial))
    {}

    const T& get() const { return m_value; }
    const T& operator()() const { return m_value; }

    void set(T value)
    {
        if (value == m_value)
            return;
        m_value = std::move(value);
        changed();
    }
    void reset(T value)
    {
        m_value = value;
        m_reacted = std::move(value);
    }
    // The value's one reaction, given the value it reacts to; a later call replaces it.
    void react(Reaction reaction) { m_reaction = std::move(reaction); }

    // A binding for a view: reads the value, and writes it with set().
    Binding<T> binding()
    {
        return {[this] { return m_value; }, [this](const T& next) { set(next); }};
    }

private:
    bool differs() const override { return !(m_value == m_reacted); }
    void react() override
    {
        m_reacted = m_value;
        if (m_reaction) {
            const T value = m_value; // the reaction may set the value again
            m_reaction(value);
        }
    }
    void accept() override { m_reacted = m_value; }

    T m_value;
    T m_reacted;
    Reaction m_reaction;
};

// The values of the settings window, read once from the preferences and services when the window is
// first made, and kept for the life of the process. The window and its cards change them; each change is
// stored by the one reaction of the value that changed.
//
// After a change (a user's action, a poll), settle() runs the reaction of every value that differs from
// the value its reaction last saw, in declaration order and with the values as they stand then; a value
// that a reaction changes reacts in the same settle, and passes repeat until no value differs. So nothing
// reacts when the window opens or to a value set back to what it was, and when one action changes two
// values each reacts once, seeing the other's new value. Changes made through set() outside a settle
// settle by themselves in a later turn of the main loop (so that every change of one action is in place
// first); callers that end an action themselves may call settle() at once. After a settle in which any
// value changed, the observer hears which. Main thread.
class SettingsState {
public:
    // The values that changed since the observer last heard, in the order of their first change.
    struct Changes {
        std::vector<const SettingsValueBase*> values;
        bool contains(const SettingsValueBase& value) const;
        // Whether nothing but the given value changed.
        bool only(const SettingsValueBase& value) const;
    };

    // Every preference's value at its default as Prefs gives it (the others at their type's default,
    // permissions unknown, section "dictation"); nothing is read.
    SettingsState();
    ~SettingsState();
    SettingsState(const SettingsState&) = delete;
    SettingsState& operator=(const SettingsState&) = delete;

    // The values as the preferences, the key stores, the login item, the dictionary file, the history
    // folder and the audio service give them now. No reaction runs for them.
    void readStored();

    void settle();
    void setObserver(std::function<void(const Changes&)> observer);
    // The values in declaration order.
    const std::vector<SettingsValueBase*>& values() const { return m_values; }

    // The most passes one settle makes: reactions that keep changing each other stop there, logged.
    static constexpr int maximumPasses = 16;

private:
    friend class SettingsValueBase;
    void add(SettingsValueBase* value);
    void noteChange(const SettingsValueBase* value);

    std::vector<SettingsValueBase*> m_values;
    std::vector<const SettingsValueBase*> m_changed;
    std::function<void(const Changes&)> m_observer;
    bool m_settling = false;
    bool m_scheduled = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

public:
    // The values, in this order.
    SettingsValue<PermissionState> microphone{*this, "microphone", PermissionState::unknown};
    SettingsValue<PermissionState> speechRecognition{*this, "speechRecognition", PermissionState::unknown};
    SettingsValue<PermissionState> accessibility{*this, "accessibility", PermissionState::unknown};
    SettingsValue<std::optional<HistoryAlert>> historyAlert{*this, "historyAlert"};
    SettingsValue<std::string> historyPath{*this, "historyPath"};
    SettingsValue<Trigger> trigger{*this, "trigger", Prefs::Default::trigger};
    SettingsValue<PasteShortcut> pasteShortcut{*this, "pasteShortcut", Prefs::Default::pasteShortcut};
    SettingsValue<CancelKey> cancelKey{*this, "cancelKey", Prefs::Default::cancelKey};
    SettingsValue<TriggerMode> triggerMode{*this, "triggerMode", Prefs::Default::triggerMode};
    SettingsValue<HUDPreference> hudStyle{*this, "hudStyle", Prefs::Default::hudStyle};
    SettingsValue<Palette> theme{*this, "theme", Prefs::Default::theme};
    SettingsValue<PillOutline> pillOutline{*this, "pillOutline", PillOutline::tint()};
    SettingsValue<std::string> outlineHex{*this, "outlineHex", "tint"};
    SettingsValue<std::string> activeSection{*this, "activeSection", "dictation"};
    SettingsValue<WindowTextSize> textSize{*this, "textSize", Prefs::Default::windowTextSize}; // "windowTextSize"
    SettingsValue<std::string> language{*this, "language", Prefs::Default::language};
    SettingsValue<InsertMode> insertMode{*this, "insertMode", Prefs::Default::insertMode};
    SettingsValue<bool> restoreClipboard{*this, "restoreClipboard", Prefs::Default::restoreClipboard};
    SettingsValue<std::int64_t> retention{*this, "retention",
                                          Prefs::Default::historyRetentionDays}; // "historyRetentionDays"
    SettingsValue<std::vector<std::string>> conflicts{*this, "conflicts"};
    SettingsValue<std::string> inputName{*this, "inputName", "Unknown input"};
    SettingsValue<std::string> dictationEngine{*this, "dictationEngine", Prefs::Default::dictationEngine};
    SettingsValue<std::string> rewriteEngine{*this, "rewriteEngine", Prefs::Default::rewriteEngine};
    SettingsValue<std::int64_t> budget{*this, "budget", Prefs::Default::rewriteBudgetMS}; // "rewriteBudgetMS"
    SettingsValue<bool> stripFillers{*this, "stripFillers", Prefs::Default::stripFillers};
    SettingsValue<bool> spokenPunctuation{*this, "spokenPunctuation", Prefs::Default::spokenPunctuation};
    SettingsValue<bool> autoCapitalize{*this, "autoCapitalize", Prefs::Default::autoCapitalize};
    SettingsValue<bool> trailingPeriod{*this, "trailingPeriod", Prefs::Default::trailingPeriod};
    SettingsValue<bool> showMore{*this, "showMore", Prefs::Default::settingsExpanded}; // "settingsExpanded"
    SettingsValue<std::string> dictionaryPath{*this, "dictionaryPath"};
    SettingsValue<HUDMaterial> hudMaterial{*this, "hudMaterial", Prefs::Default::hudMaterial};
    SettingsValue<std::optional<KeyBinding>> customTrigger{*this, "customTrigger"};           // "customTriggerKey"
    SettingsValue<std::optional<KeyBinding>> customPaste{*this, "customPaste"};               // "customPasteKey"
    SettingsValue<std::optional<KeyBinding>> customFeedback{*this, "customFeedback"};         // "customFeedbackKey"
    SettingsValue<std::int64_t> autoStop{*this, "autoStop", Prefs::Default::autoStopMinutes}; // "autoStopMinutes"
    SettingsValue<WindowStyle> windowStyle{*this, "windowStyle", Prefs::Default::windowStyle};
    SettingsValue<bool> swallowEscape{*this, "swallowEscape",
                                      Prefs::Default::swallowEscapeWhileDictating}; // "swallowEscapeWhileDictating"
    SettingsValue<bool> launchAtLogin{*this, "launchAtLogin", Prefs::Default::launchAtLogin};
    SettingsValue<std::vector<DictionaryRule>> rules{*this, "rules"};
    SettingsValue<bool> autoLanguage{*this, "autoLanguage", true}; // "recognitionLanguage" empty
};

// How many of the microphone, speech-recognition and Accessibility permissions are granted: 0 to 3.
int permissionCount(const SettingsState& state);

// The text shown for a missing default input device.
inline constexpr const char* unknownInputName = "Unknown input";

} // namespace orvane
