#include "dictation/hud/HUDLook.h"

#include "foundations/KeyBinding.h"
#include "foundations/KeyNames.h"
#include "foundations/Trigger.h"
#include "platform/Text.h"

namespace orvane {

namespace {

bool contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

} // namespace

HUDLook HUDLook::of(std::string_view state)
{
    const std::string s = platform::Text::lower(state);
    HUDLook look;
    look.listening = contains(s, "listen") || contains(s, "speak");
    look.warning = contains(s, "grant") || contains(s, "no on-device");
    look.ringed = look.listening || look.warning;
    if (look.warning) {
        look.kind = Kind::warning;
        look.tint = orange;
        look.symbol = "exclamationmark.triangle.fill";
    } else if (look.listening) {
        look.kind = Kind::listening;
        look.tint = red;
        look.symbol = "mic.fill";
    } else if (contains(s, "transcri")) {
        look.kind = Kind::transcribing;
        look.tint = accentBlue;
        look.symbol = "ellipsis.bubble.fill";
    } else {
        look.kind = Kind::neutral;
        look.tint = secondaryLabel;
    }
    return look;
}

std::string HUDText::hint()
{
    switch (Prefs::triggerMode()) {
    case TriggerMode::hold:
        return "release to finish";
    case TriggerMode::automatic:
        return "pause to stop";
    case TriggerMode::toggle:
        break;
    }
    const auto binding = Prefs::customKey(CustomKey::trigger);
    const std::string key = binding ? binding->describe() : std::string(shortName(TriggerStore::current()));
    return key + " to stop";
}

std::string HUDText::hintLine()
{
    return platform::Text::upper(hint());
}

std::optional<std::string> HUDText::questionLine(const std::optional<std::string>& question)
{
    if (!question)
        return std::nullopt;
    return platform::Text::upper(*question);
}

PillStroke PillStroke::of(const PillOutline& outline, const HUDLook& look, bool glass)
{
    PillStroke stroke;
    switch (outline.kind) {
    case PillOutline::Kind::tint:
        stroke.color = look.tint;
        stroke.color.opacity *= look.ringed ? 0.9 : 0.0;
        break;
    case PillOutline::Kind::none:
        stroke.color = Color{0, 0, 0, 0};
        break;
    case PillOutline::Kind::black:
        stroke.color = Color{0, 0, 0, 1};
        break;
    case PillOutline::Kind::custom:
        stroke.color = Color::fromHex(outline.custom).value_or(Color{0, 0, 0, 1});
        break;
    }
    stroke.width = glass || outline.kind == PillOutline::Kind::tint ? 1.5 : 1.25;
    return stroke;
}

} // namespace orvane
