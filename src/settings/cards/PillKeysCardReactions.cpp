#include "settings/cards/PillKeysCardReactions.h"

#include "foundations/Log.h"
#include "settings/SettingsHooks.h"
#include "settings/cards/Reactions.h"

namespace orvane::PillKeysCardReactions {

using Reactions::yesNo;

void hudStyleChanged(HUDPreference style)
{
    Prefs::setHudStyle(style);
    Log::write("hud style changed to " + std::string(caseName(style)));
}

bool launchAtLoginChanged(bool requested)
{
    Prefs::setLaunchAtLogin(requested);
    const bool registered = SettingsHooks::setLoginItem(requested);
    Log::write("launch at login " + yesNo(registered));
    return registered;
}

void autoStopChanged(std::int64_t minutes)
{
    Prefs::setAutoStopMinutes(minutes);
    Log::write("auto-stop set to " + std::to_string(minutes) + " minutes");
}

void hudMaterialChanged(HUDMaterial material)
{
    Prefs::setHudMaterial(material);
    Log::write("hud material changed to " + std::string(caseName(material)));
}

void pillOutlineChanged(const PillOutline& outline)
{
    Prefs::setPillOutline(outline);
    Log::write("pill outline " + outline.stored());
}

void outlineHexChanged(const std::string& text, const PillOutline& outline)
{
    if (outline.kind != PillOutline::Kind::custom)
        return;
    const auto stored = outlineText(text);
    if (!stored)
        return;
    Prefs::setPillOutline(PillOutline::customColor(*stored));
    Log::write("pill outline " + *stored);
}

void themeChanged(Palette palette)
{
    Prefs::setTheme(palette);
    Log::write("theme changed to " + std::string(caseName(palette)));
}

void feedbackKeyCaptured(const std::optional<KeyBinding>& key)
{
    Prefs::setCustomKey(CustomKey::feedback, key);
    Log::write("feedback key " + (key ? key->describe() : std::string("cleared")));
}

void swallowEscapeChanged(bool swallow)
{
    Prefs::setSwallowEscapeWhileDictating(swallow);
    Log::write("swallow escape " + yesNo(swallow));
}

std::optional<std::string> outlineText(std::string_view text)
{
    if (!Color::fromHex(text))
        return std::nullopt;
    if (!text.empty() && text.front() == '#')
        return std::string(text);
    return "#" + std::string(text);
}

std::optional<std::string> conflictNote(const std::vector<std::string>& running)
{
    if (running.empty())
        return std::nullopt;
    std::string names;
    for (const auto& name : running)
        names += (names.empty() ? "" : ", ") + name;
    return names + " is running and also listens for a keyboard hold. Pick a different trigger, or quit that app "
                   "while testing.";
}

} // namespace orvane::PillKeysCardReactions
