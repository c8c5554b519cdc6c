#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <memory>

#include "platform/x11/KeyCodes.h"
#include "platform/x11/X11Platform.h"

namespace orvane::platform {

namespace {

struct XcbDisconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
struct XkbContextUnref {
    void operator()(xkb_context* context) const { xkb_context_unref(context); }
};
struct XkbKeymapUnref {
    void operator()(xkb_keymap* keymap) const { xkb_keymap_unref(keymap); }
};
struct XkbStateUnref {
    void operator()(xkb_state* state) const { xkb_state_unref(state); }
};

// Text made of nothing but C0 control characters or DEL (Escape, Tab, Return, Backspace, Delete).
bool onlyControlCharacters(const std::string& text)
{
    for (unsigned char c : text) {
        if (c >= 0x20 && c != 0x7F)
            return false;
    }
    return true;
}

// Reads the keymap of the core keyboard from the X server at every call, so a layout the user switched
// to a moment ago is the one consulted. It is asked rarely (when a recorded key is shown), which is why a
// connection per call is affordable. Any thread: the calls share nothing.
class XkbKeyboardLayout final : public KeyboardLayout {
public:
    std::string characters(std::int64_t keyCode) override
    {
        const auto keycode = x11KeycodeForVirtualKey(keyCode);
        if (!keycode)
            return {};

        // $DISPLAY is read by xcb; without it, or without a server behind it, the connection is in error.
        std::unique_ptr<xcb_connection_t, XcbDisconnect> connection(xcb_connect(nullptr, nullptr));
        if (!connection || xcb_connection_has_error(connection.get()))
            return {};
        if (!xkb_x11_setup_xkb_extension(connection.get(), XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                         XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr))
            return {};
        const std::int32_t device = xkb_x11_get_core_keyboard_device_id(connection.get());
        if (device < 0)
            return {};
        // The keymap comes whole from the server: no XKB files are read, so no search path is set up.
        std::unique_ptr<xkb_context, XkbContextUnref> context(xkb_context_new(
            static_cast<xkb_context_flags>(XKB_CONTEXT_NO_DEFAULT_INCLUDES | XKB_CONTEXT_NO_ENVIRONMENT_NAMES)));
        if (!context)
            return {};
        std::unique_ptr<xkb_keymap, XkbKeymapUnref> keymap(
            xkb_x11_keymap_new_from_device(context.get(), connection.get(), device, XKB_KEYMAP_COMPILE_NO_FLAGS));
        if (!keymap)
            return {};
        std::unique_ptr<xkb_state, XkbStateUnref> state(
            xkb_x11_state_new_from_device(keymap.get(), connection.get(), device));
        if (!state)
            return {};

        // The server's state includes the modifiers held or locked right now (Shift, Caps Lock, Num Lock);
        // the key is shown as it types without any, in the group (layout) that is active.
        const xkb_layout_index_t group = xkb_state_serialize_layout(state.get(), XKB_STATE_LAYOUT_EFFECTIVE);
        xkb_state_update_mask(state.get(), 0, 0, 0, 0, 0, group);

        const int size = xkb_state_key_get_utf8(state.get(), *keycode, nullptr, 0);
        if (size <= 0)
            return {};
        std::string text(static_cast<std::size_t>(size) + 1, '\0');
        xkb_state_key_get_utf8(state.get(), *keycode, text.data(), text.size());
        text.resize(static_cast<std::size_t>(size));
        if (onlyControlCharacters(text))
            return {};
        return text;
    }
};

} // namespace

std::shared_ptr<KeyboardLayout> makeX11KeyboardLayout()
{
    return std::make_shared<XkbKeyboardLayout>();
}

} // namespace orvane::platform
