#pragma once

#include <QWidget>

#include "foundations/Prefs.h"
#include "foundations/kit/Binding.h"
#include "settings/SettingsCards.h"

namespace orvane {

class CheckSwitch;
class MenuPicker;

// The body of the "WHEN TRANSCRIPTION FINISHES" card (id "insert"): paste the text or only copy it, and
// whether the clipboard is put back afterwards. Main thread.
class InsertCard : public QWidget {
public:
    InsertCard(Binding<InsertMode> insertMode, Binding<bool> restoreClipboard, QWidget* parent = nullptr);

    static CardContent content(SettingsState& state);
    static void reactions(SettingsState& state);

    void refresh();

    MenuPicker* modes() const { return m_modes; }
    CheckSwitch* restoreSwitch() const { return m_restore; }

private:
    MenuPicker* m_modes = nullptr;
    CheckSwitch* m_restore = nullptr;
};

} // namespace orvane
