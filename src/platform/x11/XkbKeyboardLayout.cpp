// Placeholder: replaced by the xkbcommon implementation.
#include "platform/x11/X11Platform.h"

namespace orvane::platform {
namespace {
class XkbKeyboardLayout final : public KeyboardLayout {
public:
    std::string characters(std::int64_t) override { return {}; }
};
} // namespace
std::shared_ptr<KeyboardLayout> makeX11KeyboardLayout() { return std::make_shared<XkbKeyboardLayout>(); }
} // namespace orvane::platform
