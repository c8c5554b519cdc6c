#include "settings/controls/SettingsControls.h"

#include "foundations/kit/WindowTheme.h"

namespace orvane {

TextScale SettingsControls::windowScale()
{
    return {};
}

QPalette SettingsControls::darkPalette(QPalette)
{
    return WindowTheme::palette();
}

} // namespace orvane
