#include "settings/cards/EngineBrowser.h"

#include <utility>

#include "models/browser/ModelTableView.h"

namespace orvane {

EngineBrowser::EngineBrowser(const Factory& factory, Binding<std::string> chosen,
                             std::function<void(const std::string&)> onSelect, QWidget* parent)
    : m_chosen(std::move(chosen)), m_shown(m_chosen.get())
{
    if (factory)
        m_widget = factory(m_chosen, std::move(onSelect), parent);
}

void EngineBrowser::refresh()
{
    if (auto* table = dynamic_cast<ModelTableView*>(m_widget); table && m_chosen.get() != m_shown)
        table->refresh();
    m_shown = m_chosen.get();
}

} // namespace orvane
