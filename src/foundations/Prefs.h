#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "foundations/CaseNames.h"
#include "foundations/Color.h"
#include "foundations/KeyBinding.h"
#include "foundations/Neon.h"

namespace orvane {

enum class InsertMode { paste, copyOnly };
template <> inline constexpr std::array<std::string_view, 2> caseNames<InsertMode> = {"paste", "copyOnly"};

enum class TriggerMode { toggle, hold, automatic };
template <> inline constexpr std::array<std::string_view, 3> caseNames<TriggerMode> = {"toggle", "hold", "automatic"};

enum class HUDPreference { full, mini };
template <> inline constexpr std::array<std::string_view, 2> caseNames<HUDPreference> = {"full", "mini"};

enum class HUDMaterial { neon, glass };
template <> inline constexpr std::array<std::string_view, 2> caseNames<HUDMaterial> = {"neon", "glass"};

enum class WindowStyle { neon, glass };
template <> inline constexpr std::array<std::string_view, 2> caseNames<WindowStyle> = {"neon", "glass"};

enum class WindowTextSize { small, normal, large, extraLarge };
template <>
inline constexpr std::array<std::string_view, 4> caseNames<WindowTextSize> = {"small", "normal", "large", "extraLarge"};
// The text-scale factor: 1.0, 1.18, 1.36, 1.55.
double scaleFactor(WindowTextSize size);

// The pill's outline: the theme's tint, none, black, or a custom colour text as stored (e.g. "#3cf").
struct PillOutline {
    enum class Kind { tint, none, black, custom };
    Kind kind = Kind::tint;
    std::string custom; // the colour text, for Kind::custom only

    static PillOutline tint() { return {}; }
    static PillOutline none() { return {Kind::none, {}}; }
    static PillOutline black() { return {Kind::black, {}}; }
    static PillOutline customColor(std::string text) { return {Kind::custom, std::move(text)}; }

    // "none", "black" and "tint" in any letter case; a text beginning with "#" that Color::fromHex accepts
    // is custom with that text; anything else (the empty text too) is tint.
    static PillOutline fromStored(std::string_view stored);
    // "tint", "none", "black" or the custom text unchanged.
    std::string stored() const;

    bool operator==(const PillOutline&) const = default;
};

struct Point {
    double x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

// Typed accessors over the preferences. Every getter reads the store at each call and turns a missing
// or mistyped value into the fixed default; the look setters announce TriggerStore::changed after storing.
namespace Prefs {

Palette theme();
void setTheme(Palette palette); // also sets Neon::palette, before observers run
TriggerMode triggerMode();
HUDPreference hudStyle();
void setHudStyle(HUDPreference style);
HUDMaterial hudMaterial();
void setHudMaterial(HUDMaterial material);
WindowStyle windowStyle();
WindowTextSize windowTextSize();
void setWindowTextSize(WindowTextSize size); // announces nothing
PillOutline pillOutline();
void setPillOutline(const PillOutline& outline);
InsertMode insertMode();
void setInsertMode(InsertMode mode); // announces nothing
bool restoreClipboard();
void setRestoreClipboard(bool restore); // announces nothing
bool stripFillers();
bool autoCapitalize();
bool swallowEscapeWhileDictating();
bool spokenPunctuation();
bool trailingPeriod();
bool launchAtLogin();
std::int64_t rewriteBudgetMS();
std::int64_t autoStopMinutes();
std::int64_t historyRetentionDays();
// The saved pill position "x,y"; nothing when it does not hold exactly two finite numbers.
std::optional<Point> hudOrigin();

// The recorded key under "customTriggerKey", "customPasteKey" or "customFeedbackKey".
std::optional<KeyBinding> binding(std::string_view key);
// Stores the binding's JSON as data, or removes the key for none; then announces TriggerStore::changed.
void setBinding(const std::optional<KeyBinding>& binding, std::string_view key);

// The enumeration reading rule: the case named exactly by the stored string, else the fallback.
template <class E> E enumeration(std::string_view key, E fallback);
// The Boolean rule: a stored Boolean, or a number equal to 0 or 1; anything else gives the fallback.
bool boolean(std::string_view key, bool fallback);
// The integer rule: a stored whole number within the signed 64-bit range; anything else gives the fallback.
std::int64_t integer(std::string_view key, std::int64_t fallback);

} // namespace Prefs

// The process-wide text scale of the windows: computed once on first read from "windowTextSize"
// (1.18 when missing or unknown), afterwards changed only by assignment. Main thread.
namespace Type {
double scale();
void setScale(double scale);
// Forgets the value, so that the next read computes it again (tests).
void forget();
} // namespace Type

} // namespace orvane
