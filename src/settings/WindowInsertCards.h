#pragma once

#include <string>

#include "foundations/Prefs.h"
#include "foundations/kit/Binding.h"
#include "foundations/kit/CyberCard.h"

namespace orvane {

class CheckSwitch;
class MenuPicker;
class PickRow;

// The "WINDOW" card (id "display"): the text size of the settings window, whose change the window's
// reaction applies to the text scale and stores. Main thread.
class WindowCard : public CyberCard {
public:
    explicit WindowCard(Binding<WindowTextSize> textSize, QWidget* parent = nullptr);

    // The size's name upper-cased ("EXTRA LARGE").
    static std::string summaryOf(WindowTextSize size);
    void refresh();

    PickRow* sizes() const { return m_sizes; }

private:
    Binding<WindowTextSize> m_textSize;
    PickRow* m_sizes = nullptr;
};

// The "WHEN TRANSCRIPTION FINISHES" card (id "insert"): paste the text or only copy it, and whether the
// clipboard is put back afterwards. Main thread.
class InsertCard : public CyberCard {
public:
    InsertCard(Binding<InsertMode> insertMode, Binding<bool> restoreClipboard, QWidget* parent = nullptr);

    // The mode's name upper-cased ("PASTE INTO THE FRONT APP").
    static std::string summaryOf(InsertMode mode);
    void refresh();

    MenuPicker* modes() const { return m_modes; }
    CheckSwitch* restoreSwitch() const { return m_restore; }

private:
    Binding<InsertMode> m_insertMode;
    MenuPicker* m_modes = nullptr;
    CheckSwitch* m_restore = nullptr;
};

} // namespace orvane
