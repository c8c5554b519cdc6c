#pragma once

#include <QWidget>

#include "foundations/Prefs.h"
#include "foundations/kit/Binding.h"
#include "settings/SettingsCards.h"

namespace orvane {

class PickRow;

// The body of the "WINDOW" card (id "display"): the text size of the settings window, whose change its
// reaction applies to the text scale and stores. Main thread.
class WindowCard : public QWidget {
public:
    explicit WindowCard(Binding<WindowTextSize> textSize, QWidget* parent = nullptr);

    static CardContent content(SettingsState& state);
    static void reactions(SettingsState& state);

    PickRow* sizes() const { return m_sizes; }

private:
    PickRow* m_sizes = nullptr;
};

} // namespace orvane
