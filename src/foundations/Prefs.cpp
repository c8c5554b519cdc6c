#include "foundations/Prefs.h"

#include <charconv>
#include <cmath>
#include <vector>

#include "foundations/Trigger.h"
#include "platform/Platform.h"
#include "platform/Text.h"

namespace orvane {

double scaleFactor(WindowTextSize size)
{
    constexpr double factors[] = {1.0, 1.18, 1.36, 1.55};
    return factors[static_cast<int>(size)];
}

PillOutline PillOutline::fromStored(std::string_view stored)
{
    const std::string lower = platform::Text::lower(stored);
    if (lower == "none")
        return none();
    if (lower == "black")
        return black();
    if (lower == "tint" || lower.empty())
        return tint();
    if (stored.front() == '#' && Color::fromHex(stored))
        return customColor(std::string(stored));
    return tint();
}

std::string PillOutline::stored() const
{
    switch (kind) {
    case Kind::tint:
        return "tint";
    case Kind::none:
        return "none";
    case Kind::black:
        return "black";
    case Kind::custom:
        return custom;
    }
    return "tint";
}

namespace {

void announce()
{
    platform::notifications().post(TriggerStore::changed);
}

template <class E> void storeCase(const char* key, E value)
{
    platform::defaults().setString(key, std::string(caseName(value)));
}

std::optional<double> g_scale;

} // namespace

namespace Prefs {

template <class E> E enumeration(std::string_view key, E fallback)
{
    auto stored = platform::defaults().string(key);
    return stored ? caseNamed<E>(*stored).value_or(fallback) : fallback;
}

bool boolean(std::string_view key, bool fallback)
{
    auto value = platform::defaults().object(key);
    if (!value)
        return fallback;
    if (value->is_boolean())
        return value->get<bool>();
    if (value->is_number()) {
        const double n = value->get<double>();
        if (n == 0.0 || n == 1.0)
            return n == 1.0;
    }
    return fallback;
}

std::int64_t integer(std::string_view key, std::int64_t fallback)
{
    auto value = platform::defaults().object(key);
    if (!value)
        return fallback;
    if (value->is_number_unsigned()) {
        const auto n = value->get<std::uint64_t>();
        return n <= static_cast<std::uint64_t>(INT64_MAX) ? static_cast<std::int64_t>(n) : fallback;
    }
    if (value->is_number_integer())
        return value->get<std::int64_t>();
    if (value->is_number_float()) {
        const double n = value->get<double>();
        // Whole numbers stored as doubles count when they fit; 2^63 itself does not.
        if (std::isfinite(n) && n == std::trunc(n) && n >= -9223372036854775808.0 && n < 9223372036854775808.0)
            return static_cast<std::int64_t>(n);
    }
    return fallback;
}

Palette theme()
{
    return enumeration("theme", Palette::cyberpunk);
}
void setTheme(Palette palette)
{
    storeCase("theme", palette);
    Neon::setPalette(palette);
    announce();
}

TriggerMode triggerMode()
{
    return enumeration("triggerMode", TriggerMode::toggle);
}

HUDPreference hudStyle()
{
    return enumeration("hudStyle", HUDPreference::full);
}
void setHudStyle(HUDPreference style)
{
    storeCase("hudStyle", style);
    announce();
}

HUDMaterial hudMaterial()
{
    return enumeration("hudMaterial", HUDMaterial::neon);
}
void setHudMaterial(HUDMaterial material)
{
    storeCase("hudMaterial", material);
    announce();
}

WindowStyle windowStyle()
{
    return enumeration("windowStyle", WindowStyle::neon);
}

WindowTextSize windowTextSize()
{
    return enumeration("windowTextSize", WindowTextSize::normal);
}
void setWindowTextSize(WindowTextSize size)
{
    storeCase("windowTextSize", size);
}

PillOutline pillOutline()
{
    return PillOutline::fromStored(platform::defaults().string("pillOutline").value_or("tint"));
}
void setPillOutline(const PillOutline& outline)
{
    platform::defaults().setString("pillOutline", outline.stored());
    announce();
}

InsertMode insertMode()
{
    return enumeration("insertMode", InsertMode::paste);
}
void setInsertMode(InsertMode mode)
{
    storeCase("insertMode", mode);
}

bool restoreClipboard()
{
    return boolean("restoreClipboard", true);
}
void setRestoreClipboard(bool restore)
{
    platform::defaults().setBool("restoreClipboard", restore);
}

bool stripFillers()
{
    return boolean("stripFillers", true);
}
bool autoCapitalize()
{
    return boolean("autoCapitalize", true);
}
bool swallowEscapeWhileDictating()
{
    return boolean("swallowEscapeWhileDictating", true);
}
bool spokenPunctuation()
{
    return boolean("spokenPunctuation", false);
}
bool trailingPeriod()
{
    return boolean("trailingPeriod", false);
}
bool launchAtLogin()
{
    return boolean("launchAtLogin", false);
}
std::int64_t rewriteBudgetMS()
{
    return integer("rewriteBudgetMS", 400);
}
std::int64_t autoStopMinutes()
{
    return integer("autoStopMinutes", 0);
}
std::int64_t historyRetentionDays()
{
    return integer("historyRetentionDays", 0);
}

std::optional<Point> hudOrigin()
{
    auto stored = platform::defaults().string("hudOrigin");
    if (!stored)
        return std::nullopt;
    std::vector<double> numbers;
    std::string_view rest = *stored;
    while (!rest.empty()) {
        const auto comma = rest.find(',');
        std::string_view piece = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        if (!piece.empty() && piece.front() == '+')
            piece.remove_prefix(1);
        if (piece.empty())
            continue;
        double value;
        auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
        if (error == std::errc() && end == piece.data() + piece.size())
            numbers.push_back(value);
    }
    if (numbers.size() != 2 || !std::isfinite(numbers[0]) || !std::isfinite(numbers[1]))
        return std::nullopt;
    return Point{numbers[0], numbers[1]};
}

std::optional<KeyBinding> binding(std::string_view key)
{
    auto data = platform::defaults().data(key);
    if (!data)
        return std::nullopt;
    return KeyBinding::fromJson(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
}

void setBinding(const std::optional<KeyBinding>& binding, std::string_view key)
{
    if (binding) {
        const std::string json = binding->toJson();
        platform::defaults().setData(key, platform::Defaults::Data(json.begin(), json.end()));
    } else {
        platform::defaults().remove(key);
    }
    announce();
}

template InsertMode enumeration(std::string_view, InsertMode);
template TriggerMode enumeration(std::string_view, TriggerMode);
template HUDPreference enumeration(std::string_view, HUDPreference);
template Palette enumeration(std::string_view, Palette);
template HUDMaterial enumeration(std::string_view, HUDMaterial);
template WindowStyle enumeration(std::string_view, WindowStyle);
template WindowTextSize enumeration(std::string_view, WindowTextSize);

} // namespace Prefs

double Type::scale()
{
    if (!g_scale) {
        auto stored = platform::defaults().string("windowTextSize");
        auto size = stored ? caseNamed<WindowTextSize>(*stored) : std::nullopt;
        g_scale = scaleFactor(size.value_or(WindowTextSize::normal));
    }
    return *g_scale;
}

void Type::setScale(double scale)
{
    g_scale = scale;
}
void Type::forget()
{
    g_scale.reset();
}

} // namespace orvane
