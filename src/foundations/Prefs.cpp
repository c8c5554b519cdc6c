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

// Every key the preferences hold, spelt once.
namespace Key {
constexpr const char* theme = "theme";
constexpr const char* trigger = "trigger";
constexpr const char* pasteShortcut = "pasteShortcut";
constexpr const char* cancelKey = "cancelKey";
constexpr const char* triggerMode = "triggerMode";
constexpr const char* hudStyle = "hudStyle";
constexpr const char* hudMaterial = "hudMaterial";
constexpr const char* windowStyle = "windowStyle";
constexpr const char* windowTextSize = "windowTextSize";
constexpr const char* pillOutline = "pillOutline";
constexpr const char* insertMode = "insertMode";
constexpr const char* restoreClipboard = "restoreClipboard";
constexpr const char* stripFillers = "stripFillers";
constexpr const char* autoCapitalize = "autoCapitalize";
constexpr const char* swallowEscapeWhileDictating = "swallowEscapeWhileDictating";
constexpr const char* spokenPunctuation = "spokenPunctuation";
constexpr const char* trailingPeriod = "trailingPeriod";
constexpr const char* launchAtLogin = "launchAtLogin";
constexpr const char* settingsExpanded = "settingsExpanded";
constexpr const char* rewriteBudgetMS = "rewriteBudgetMS";
constexpr const char* autoStopMinutes = "autoStopMinutes";
constexpr const char* historyRetentionDays = "historyRetentionDays";
constexpr const char* dictationEngine = "dictationEngine";
constexpr const char* dictationEngineChosen = "dictationEngineChosen";
constexpr const char* rewriteEngine = "rewriteEngine";
constexpr const char* language = "language";
constexpr const char* recognitionLanguage = "recognitionLanguage";
constexpr const char* hudFont = "hudFont";
constexpr const char* hudOrigin = "hudOrigin";
constexpr const char* installID = "installID";
constexpr const char* feedbackEndpoint = "feedbackEndpoint";
constexpr const char* signingRequirement = "signingRequirement";

const char* custom(CustomKey which)
{
    constexpr const char* keys[] = {"customTriggerKey", "customPasteKey", "customFeedbackKey"};
    return keys[static_cast<int>(which)];
}
} // namespace Key

void announce()
{
    platform::notifications().post(TriggerStore::changed);
}

// Each returns whether it stored, that is whether the value differed from what the getter reads.
template <class E> bool storeCase(const char* key, E value, E current)
{
    if (value == current)
        return false;
    platform::defaults().setString(key, std::string(caseName(value)));
    return true;
}

bool storeBool(const char* key, bool value, bool current)
{
    if (value == current)
        return false;
    platform::defaults().setBool(key, value);
    return true;
}

bool storeInteger(const char* key, std::int64_t value, std::int64_t current)
{
    if (value == current)
        return false;
    platform::defaults().setInteger(key, value);
    return true;
}

bool storeString(const char* key, const std::string& value, const std::string& current)
{
    if (value == current)
        return false;
    platform::defaults().setString(key, value);
    return true;
}

// For the keys whose stored text is compared, not their value with the default: storing the default's text
// records a choice (an engine picked) or the key has none.
void storeText(const char* key, const std::string& value)
{
    if (platform::defaults().string(key) != value)
        platform::defaults().setString(key, value);
}

std::string stringOr(const char* key, const char* fallback)
{
    return platform::defaults().string(key).value_or(fallback);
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
    return enumeration(Key::theme, Default::theme);
}
void setTheme(Palette palette)
{
    if (!storeCase(Key::theme, palette, theme()) && Neon::palette() == palette)
        return;
    Neon::setPalette(palette);
    announce();
}

Trigger trigger()
{
    return enumeration(Key::trigger, Default::trigger);
}
void setTrigger(Trigger trigger)
{
    if (storeCase(Key::trigger, trigger, Prefs::trigger()))
        announce();
}

PasteShortcut pasteShortcut()
{
    return enumeration(Key::pasteShortcut, Default::pasteShortcut);
}
void setPasteShortcut(PasteShortcut shortcut)
{
    if (storeCase(Key::pasteShortcut, shortcut, pasteShortcut()))
        announce();
}

CancelKey cancelKey()
{
    return enumeration(Key::cancelKey, Default::cancelKey);
}
void setCancelKey(CancelKey key)
{
    if (!storeCase(Key::cancelKey, key, cancelKey()))
        return;
    announce();
    platform::notifications().post(orvaneCancelKeyChanged);
}

TriggerMode triggerMode()
{
    return enumeration(Key::triggerMode, Default::triggerMode);
}
void setTriggerMode(TriggerMode mode)
{
    if (storeCase(Key::triggerMode, mode, triggerMode()))
        announce();
}

HUDPreference hudStyle()
{
    return enumeration(Key::hudStyle, Default::hudStyle);
}
void setHudStyle(HUDPreference style)
{
    if (storeCase(Key::hudStyle, style, hudStyle()))
        announce();
}

HUDMaterial hudMaterial()
{
    return enumeration(Key::hudMaterial, Default::hudMaterial);
}
void setHudMaterial(HUDMaterial material)
{
    if (storeCase(Key::hudMaterial, material, hudMaterial()))
        announce();
}

WindowStyle windowStyle()
{
    return enumeration(Key::windowStyle, Default::windowStyle);
}
void setWindowStyle(WindowStyle style)
{
    storeCase(Key::windowStyle, style, windowStyle());
}

WindowTextSize windowTextSize()
{
    return enumeration(Key::windowTextSize, Default::windowTextSize);
}
void setWindowTextSize(WindowTextSize size)
{
    storeCase(Key::windowTextSize, size, windowTextSize());
}

PillOutline pillOutline()
{
    return PillOutline::fromStored(stringOr(Key::pillOutline, "tint"));
}
void setPillOutline(const PillOutline& outline)
{
    if (outline == pillOutline())
        return;
    platform::defaults().setString(Key::pillOutline, outline.stored());
    announce();
}

InsertMode insertMode()
{
    return enumeration(Key::insertMode, Default::insertMode);
}
void setInsertMode(InsertMode mode)
{
    storeCase(Key::insertMode, mode, insertMode());
}

bool restoreClipboard()
{
    return boolean(Key::restoreClipboard, Default::restoreClipboard);
}
void setRestoreClipboard(bool restore)
{
    storeBool(Key::restoreClipboard, restore, restoreClipboard());
}

bool stripFillers()
{
    return boolean(Key::stripFillers, Default::stripFillers);
}
void setStripFillers(bool on)
{
    storeBool(Key::stripFillers, on, stripFillers());
}

bool autoCapitalize()
{
    return boolean(Key::autoCapitalize, Default::autoCapitalize);
}
void setAutoCapitalize(bool on)
{
    storeBool(Key::autoCapitalize, on, autoCapitalize());
}

bool swallowEscapeWhileDictating()
{
    return boolean(Key::swallowEscapeWhileDictating, Default::swallowEscapeWhileDictating);
}
void setSwallowEscapeWhileDictating(bool swallow)
{
    storeBool(Key::swallowEscapeWhileDictating, swallow, swallowEscapeWhileDictating());
}

bool spokenPunctuation()
{
    return boolean(Key::spokenPunctuation, Default::spokenPunctuation);
}
void setSpokenPunctuation(bool on)
{
    storeBool(Key::spokenPunctuation, on, spokenPunctuation());
}

bool trailingPeriod()
{
    return boolean(Key::trailingPeriod, Default::trailingPeriod);
}
void setTrailingPeriod(bool on)
{
    storeBool(Key::trailingPeriod, on, trailingPeriod());
}

bool launchAtLogin()
{
    return boolean(Key::launchAtLogin, Default::launchAtLogin);
}
void setLaunchAtLogin(bool launch)
{
    storeBool(Key::launchAtLogin, launch, launchAtLogin());
}

bool settingsExpanded()
{
    return boolean(Key::settingsExpanded, Default::settingsExpanded);
}
void setSettingsExpanded(bool expanded)
{
    storeBool(Key::settingsExpanded, expanded, settingsExpanded());
}

std::int64_t rewriteBudgetMS()
{
    return integer(Key::rewriteBudgetMS, Default::rewriteBudgetMS);
}
void setRewriteBudgetMS(std::int64_t milliseconds)
{
    storeInteger(Key::rewriteBudgetMS, milliseconds, rewriteBudgetMS());
}

std::int64_t autoStopMinutes()
{
    return integer(Key::autoStopMinutes, Default::autoStopMinutes);
}
void setAutoStopMinutes(std::int64_t minutes)
{
    storeInteger(Key::autoStopMinutes, minutes, autoStopMinutes());
}

std::int64_t historyRetentionDays()
{
    return integer(Key::historyRetentionDays, Default::historyRetentionDays);
}
void setHistoryRetentionDays(std::int64_t days)
{
    storeInteger(Key::historyRetentionDays, days, historyRetentionDays());
}

std::string dictationEngine()
{
    return stringOr(Key::dictationEngine, Default::dictationEngine);
}
std::optional<std::string> storedDictationEngine()
{
    return platform::defaults().string(Key::dictationEngine);
}
void setDictationEngine(const std::string& id)
{
    storeText(Key::dictationEngine, id);
}

bool dictationEngineChosen()
{
    return boolean(Key::dictationEngineChosen, Default::dictationEngineChosen);
}
void setDictationEngineChosen(bool chosen)
{
    storeBool(Key::dictationEngineChosen, chosen, dictationEngineChosen());
}

std::string rewriteEngine()
{
    return stringOr(Key::rewriteEngine, Default::rewriteEngine);
}
void setRewriteEngine(const std::string& id)
{
    storeText(Key::rewriteEngine, id);
}

std::string language()
{
    return stringOr(Key::language, Default::language);
}
void setLanguage(const std::string& language)
{
    storeString(Key::language, language, Prefs::language());
}

std::string recognitionLanguage()
{
    return stringOr(Key::recognitionLanguage, Default::recognitionLanguage);
}
void setRecognitionLanguage(const std::string& language)
{
    storeString(Key::recognitionLanguage, language, recognitionLanguage());
}

std::string hudFont()
{
    return stringOr(Key::hudFont, Default::hudFont);
}
void setHudFont(const std::string& family)
{
    storeString(Key::hudFont, family, hudFont());
}

std::optional<Point> hudOrigin()
{
    auto stored = platform::defaults().string(Key::hudOrigin);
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

void setHudOrigin(const std::string& text)
{
    storeText(Key::hudOrigin, text);
}

std::optional<std::string> installID()
{
    return platform::defaults().string(Key::installID);
}
void setInstallID(const std::string& id)
{
    storeText(Key::installID, id);
}

std::optional<std::string> feedbackEndpoint()
{
    const auto stored = platform::defaults().object(Key::feedbackEndpoint);
    if (!stored)
        return std::nullopt;
    return stored->is_string() ? stored->get<std::string>() : std::string();
}

std::optional<std::string> signingRequirement()
{
    return platform::defaults().string(Key::signingRequirement);
}
void setSigningRequirement(const std::string& requirement)
{
    storeText(Key::signingRequirement, requirement);
}

std::optional<KeyBinding> customKey(CustomKey which)
{
    return binding(Key::custom(which));
}
void setCustomKey(CustomKey which, const std::optional<KeyBinding>& binding)
{
    if (binding == customKey(which))
        return;
    setBinding(binding, Key::custom(which));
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
template Trigger enumeration(std::string_view, Trigger);
template PasteShortcut enumeration(std::string_view, PasteShortcut);
template CancelKey enumeration(std::string_view, CancelKey);

} // namespace Prefs

double Type::scale()
{
    if (!g_scale) {
        g_scale = scaleFactor(Prefs::windowTextSize());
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
