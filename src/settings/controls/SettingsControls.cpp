#include "settings/controls/SettingsControls.h"

namespace orvane {

TextScale SettingsControls::windowScale()
{
    return {};
}

} // namespace orvane
