#pragma once

#include <functional>
#include <string>

#include <QWidget>

#include "foundations/kit/Binding.h"
#include "settings/SettingsCards.h"
#include "settings/cards/EngineBrowser.h"

namespace orvane {

class LanguagePicker;

// The body of the "DICTATION MODEL" card: the model browser for dictation engines, the speech language
// ("Language", the language picker) and a note on the speed figures. The browser writes the chosen id
// into `dictationEngine` itself; its pick stores "dictationEngine", then "dictationEngineChosen" (true
// for good, the launch-time choice runs no more), then logs "dictation engine selected: <id>", on every
// pick, the id already stored included. The language reactions store "language" and, unless automatic
// detection is on, "recognitionLanguage" (what an upload names; empty while detection is automatic), each
// logged. Nothing here announces anything: the engine reads these keys at each dictation. Main thread.
class EngineCard : public QWidget {
public:
    // The model browser for dictation engines over the chosen id, calling back on a pick.
    using Browser = EngineBrowser::Factory;

    struct Values {
        Binding<std::string> dictationEngine;
        Binding<std::string> language;
        Binding<bool> autoLanguage;
    };

    EngineCard(Values values, const Browser& browser, QWidget* parent = nullptr);

    static CardContent content(SettingsState& state);
    static void reactions(SettingsState& state);

    // The browser's pick.
    static void selected(const std::string& id);

    static constexpr const char* note =
        "Speed is measured from this machine's own dictations. A dash means unmeasured, which is not the same as "
        "zero.";

    void refresh();

    QWidget* browser() const { return m_browser.widget(); }
    LanguagePicker* languagePicker() const { return m_language; }

private:
    Values m_values;
    EngineBrowser m_browser;
    LanguagePicker* m_language = nullptr;
};

} // namespace orvane
