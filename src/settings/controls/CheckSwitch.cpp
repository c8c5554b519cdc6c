#include "settings/controls/CheckSwitch.h"

#include "foundations/kit/KitStyle.h"
#include "foundations/kit/WindowTheme.h"
#include "settings/controls/SettingsControls.h"

namespace orvane {

namespace {
using SettingsControls::windowScale;
} // namespace

CheckSwitch::CheckSwitch(const std::string& title, Binding<bool> value, QWidget* parent)
    : QCheckBox(QString::fromStdString(title), parent), m_value(std::move(value))
{
    setFont(KitStyle::systemFont(windowScale().size(12)));
    // The window's style draws the box; the title is a little dimmer than the window's text.
    QPalette shades = WindowTheme::palette(WindowTheme::themeOf(this));
    shades.setColor(QPalette::WindowText, KitStyle::white93(0.9));
    shades.setColor(QPalette::ButtonText, KitStyle::white93(0.9));
    setPalette(shades);
    refresh();
    connect(this, &QCheckBox::clicked, this, [this](bool checked) {
        m_value.set(checked);
        refresh();
    });
}

void CheckSwitch::refresh()
{
    const bool now = m_value.get();
    if (isChecked() != now)
        setChecked(now);
}

} // namespace orvane
