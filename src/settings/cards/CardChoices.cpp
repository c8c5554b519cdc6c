#include "settings/cards/CardChoices.h"

#include <string>

namespace orvane {

namespace CardChoices {

std::string autoStopTitle(std::int64_t minutes)
{
    return minutes == 0 ? "Never" : std::to_string(minutes) + " min";
}

std::string budgetTitle(std::int64_t milliseconds)
{
    return milliseconds == 1500 ? "1.5 s" : std::to_string(milliseconds) + " ms";
}

std::string retentionTitle(std::int64_t days)
{
    if (days == 0)
        return "Keep forever";
    return std::to_string(days) + (days == 1 ? " day" : " days");
}

std::string title(HUDPreference style)
{
    return style == HUDPreference::full ? "Full pill" : "Mini";
}

std::string title(HUDMaterial material)
{
    return material == HUDMaterial::neon ? "Neon" : "Liquid glass";
}

std::string title(Palette palette)
{
    switch (palette) {
    case Palette::cyberpunk:
        return "Cyberpunk";
    case Palette::business:
        return "Business";
    case Palette::midnight:
        return "Midnight";
    }
    return {};
}

} // namespace CardChoices

} // namespace orvane
