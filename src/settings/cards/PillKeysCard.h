#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "foundations/KeyBinding.h"
#include "foundations/Neon.h"
#include "foundations/Prefs.h"
#include "foundations/kit/Binding.h"
#include "settings/SettingsCards.h"

namespace orvane {

class CheckSwitch;
class KeyRow;
class Note;
class PickRow;
class PillOutlineRow;

// The body of the "PILL & KEYS" card: the pill's size, surface and outline, the colour theme, the login
// item, the automatic stop of a recording, the feedback key and the Escape switch, with a warning while
// another dictation application that listens for a held key runs. Each control writes its value of the
// settings window; the window's reactions store and log them. Main thread.
class PillKeysCard : public QWidget {
public:
    struct Values {
        Binding<HUDPreference> hudStyle;
        Binding<bool> launchAtLogin;
        Binding<std::int64_t> autoStop;
        Binding<HUDMaterial> hudMaterial;
        Binding<PillOutline> pillOutline;
        Binding<std::string> outlineHex;
        Binding<Palette> theme;
        Binding<std::optional<KeyBinding>> customFeedback;
        Binding<bool> swallowEscape;
        std::function<std::vector<std::string>()> conflicts;
        // The feedback key row's capture callback: a recorded key, or none after CLEAR.
        std::function<void(const std::optional<KeyBinding>&)> feedbackCaptured;
    };

    explicit PillKeysCard(Values values, QWidget* parent = nullptr);

    // The card's body over the window's state, and the reactions of the values it edits.
    static CardContent content(SettingsState& state);
    static void reactions(SettingsState& state);

    // Shows the values again (after a reaction or the window's poll changed them).
    void refresh();

    PickRow* onScreen() const { return m_onScreen; }
    CheckSwitch* loginSwitch() const { return m_login; }
    PickRow* autoStop() const { return m_autoStop; }
    PickRow* surface() const { return m_surface; }
    PillOutlineRow* outline() const { return m_outline; }
    PickRow* theme() const { return m_theme; }
    KeyRow* feedbackKey() const { return m_feedbackKey; }
    CheckSwitch* escapeSwitch() const { return m_escape; }
    Note* conflictNote() const { return m_conflicts; }

private:
    Values m_values;
    PickRow* m_onScreen = nullptr;
    CheckSwitch* m_login = nullptr;
    PickRow* m_autoStop = nullptr;
    PickRow* m_surface = nullptr;
    PillOutlineRow* m_outline = nullptr;
    PickRow* m_theme = nullptr;
    KeyRow* m_feedbackKey = nullptr;
    CheckSwitch* m_escape = nullptr;
    Note* m_conflicts = nullptr;
};

} // namespace orvane
