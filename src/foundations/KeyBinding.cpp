#include "foundations/KeyBinding.h"

#include <nlohmann/json.hpp>

#include "foundations/KeyNames.h"
#include "platform/Platform.h"
#include "platform/Text.h"

namespace orvane {

namespace {

std::string numbered(std::int64_t code)
{
    return "Key " + std::to_string(code);
}

} // namespace

std::string KeyBinding::describe() const
{
    return modifierNames(modifiers) + name(keyCode);
}

std::string KeyBinding::name(std::int64_t keyCode)
{
    if (auto fixed = fixedKeyName(keyCode))
        return std::string(*fixed);
    if (keyCode < 0 || keyCode > 65535)
        return numbered(keyCode);
    const std::string typed = platform::keyboardLayout().characters(keyCode);
    if (!typed.empty()) {
        std::string upper = platform::Text::upper(typed);
        if (!upper.empty())
            return upper;
    }
    return numbered(keyCode);
}

std::string KeyBinding::toJson() const
{
    return nlohmann::json{{"keyCode", keyCode}, {"modifiers", modifiers}}.dump();
}

std::optional<KeyBinding> KeyBinding::fromJson(std::string_view json)
{
    auto object = nlohmann::json::parse(json, nullptr, false);
    if (!object.is_object())
        return std::nullopt;
    auto code = object.find("keyCode");
    auto mods = object.find("modifiers");
    if (code == object.end() || mods == object.end())
        return std::nullopt;
    // Whole numbers only; a value beyond the 64-bit range does not decode.
    if (!code->is_number_integer() || !mods->is_number_integer())
        return std::nullopt;
    if (code->is_number_unsigned() && code->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
        return std::nullopt;
    if (mods->is_number_integer() && !mods->is_number_unsigned() && mods->get<std::int64_t>() < 0)
        return std::nullopt;
    return KeyBinding(code->get<std::int64_t>(), mods->get<std::uint64_t>());
}

} // namespace orvane
