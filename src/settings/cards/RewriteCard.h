#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <QWidget>

#include "foundations/kit/Binding.h"
#include "settings/SettingsCards.h"
#include "settings/cards/EngineBrowser.h"

class QPushButton;

namespace orvane {

class CheckSwitch;
class MenuPicker;
class PathLabel;

// The body of the "REWRITE" card: the model browser for rewrite models, the deadline of a model rewrite,
// the four switches of the rule-based clean-up and the button that opens the dictionary file (writing a
// sample one first when there is none). Main thread.
class RewriteCard : public QWidget {
public:
    // The model browser for rewrite models over the chosen id, calling back on a pick.
    using Browser = EngineBrowser::Factory;

    struct Values {
        Binding<std::string> rewriteEngine;
        Binding<std::int64_t> budget;
        Binding<bool> stripFillers;
        Binding<bool> spokenPunctuation;
        Binding<bool> autoCapitalize;
        Binding<bool> trailingPeriod;
        std::string dictionaryPath;
    };

    RewriteCard(Values values, const Browser& browser, QWidget* parent = nullptr);

    static CardContent content(SettingsState& state);
    static void reactions(SettingsState& state);

    // The browser's pick: stores the id (the browser has set the chosen value itself) and logs it.
    static void selected(const std::string& id);

    void refresh();

    QWidget* browser() const { return m_browser.widget(); }
    MenuPicker* deadline() const { return m_deadline; }
    CheckSwitch* toggle(int index) const { return m_switches[index]; }
    QPushButton* dictionaryButton() const { return m_dictionary; }
    PathLabel* dictionaryPath() const { return m_path; }

private:
    Values m_values;
    EngineBrowser m_browser;
    MenuPicker* m_deadline = nullptr;
    CheckSwitch* m_switches[4] = {};
    QPushButton* m_dictionary = nullptr;
    PathLabel* m_path = nullptr;
};

} // namespace orvane
