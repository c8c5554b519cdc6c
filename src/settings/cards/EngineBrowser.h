#pragma once

#include <functional>
#include <string>

#include "foundations/kit/Binding.h"

class QWidget;

namespace orvane {

// The model browser at the top of an engine card (DICTATION MODEL, REWRITE), over the card's chosen
// engine id. The browser marks the chosen row itself when the user picks; refresh() shows any other
// change of the id (a launch-time choice, a self-test option). Main thread.
class EngineBrowser {
public:
    // Makes the browser over the chosen id, calling back on a pick; tests may pass none.
    using Factory = std::function<QWidget*(Binding<std::string> selected,
                                           std::function<void(const std::string&)> onSelect, QWidget* parent)>;

    EngineBrowser(const Factory& factory, Binding<std::string> chosen, std::function<void(const std::string&)> onSelect,
                  QWidget* parent);

    // The browser's widget, owned by the parent; null without a factory.
    QWidget* widget() const { return m_widget; }
    void refresh();

private:
    Binding<std::string> m_chosen;
    std::string m_shown; // the id the browser shows
    QWidget* m_widget = nullptr;
};

} // namespace orvane
