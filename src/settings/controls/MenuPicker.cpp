#include "settings/controls/MenuPicker.h"

#include <algorithm>

#include "foundations/kit/KitStyle.h"
#include "foundations/kit/WindowTheme.h"
#include "settings/controls/SettingsControls.h"

namespace orvane {

namespace {
using SettingsControls::windowScale;
} // namespace

MenuPicker::MenuPicker(std::vector<Choice> choices, std::function<std::string(std::int64_t)> title,
                       Binding<std::int64_t> value, int width, QWidget* parent)
    : QComboBox(parent), m_choices(std::move(choices)), m_title(std::move(title)), m_value(std::move(value))
{
    setFont(KitStyle::systemFont(windowScale().size(12)));
    setPalette(WindowTheme::palette(WindowTheme::themeOf(this)));
    refresh();
    // At least wide enough for its longest title at the text size now.
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    setFixedWidth(std::max(width, sizeHint().width()));
    connect(this, &QComboBox::activated, this, &MenuPicker::picked);
}

void MenuPicker::refresh()
{
    const std::int64_t bound = m_value.get();
    std::vector<std::int64_t> listed;
    for (const auto& choice : m_choices)
        listed.push_back(choice.value);
    const bool extra = std::find(listed.begin(), listed.end(), bound) == listed.end();
    if (extra)
        listed.push_back(bound);
    m_filling = true;
    if (listed != m_listed) {
        clear();
        for (const auto& choice : m_choices)
            addItem(QString::fromStdString(choice.title));
        if (extra)
            addItem(QString::fromStdString(m_title ? m_title(bound) : std::to_string(bound)));
        m_listed = std::move(listed);
    }
    const auto at = std::find(m_listed.begin(), m_listed.end(), bound);
    setCurrentIndex(static_cast<int>(at - m_listed.begin()));
    m_filling = false;
}

std::vector<std::string> MenuPicker::titles() const
{
    std::vector<std::string> shown;
    for (int i = 0; i < count(); ++i)
        shown.push_back(itemText(i).toStdString());
    return shown;
}

void MenuPicker::picked(int index)
{
    if (m_filling || index < 0 || static_cast<std::size_t>(index) >= m_listed.size())
        return;
    m_value.set(m_listed[static_cast<std::size_t>(index)]);
    refresh();
}

} // namespace orvane
