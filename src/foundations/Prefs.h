#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "foundations/CaseNames.h"
#include "foundations/Color.h"
#include "foundations/KeyBinding.h"
#include "foundations/Neon.h"
#include "foundations/Trigger.h"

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

// The keys recorded by the settings window: "customTriggerKey", "customPasteKey", "customFeedbackKey".
enum class CustomKey { trigger, paste, feedback };

// Typed accessors over the preferences: the one place that names a key. Every getter reads the store at
// each call and turns a missing or mistyped value into the default below; every setter returns at once
// when the value is already what the getter reads (for the engine ids, the pill position and the texts
// without a default: what is stored), and otherwise stores it. The look and key setters announce
// TriggerStore::changed after storing; the others announce nothing. Main thread.
namespace Prefs {

// The value each getter gives when nothing usable is stored.
namespace Default {
inline constexpr Palette theme = Palette::cyberpunk;
inline constexpr Trigger trigger = Trigger::rightOption;
inline constexpr PasteShortcut pasteShortcut = PasteShortcut::controlCommandV;
inline constexpr CancelKey cancelKey = CancelKey::escape;
inline constexpr TriggerMode triggerMode = TriggerMode::toggle;
inline constexpr HUDPreference hudStyle = HUDPreference::full;
inline constexpr HUDMaterial hudMaterial = HUDMaterial::neon;
inline constexpr WindowStyle windowStyle = WindowStyle::neon;
inline constexpr WindowTextSize windowTextSize = WindowTextSize::normal;
inline constexpr InsertMode insertMode = InsertMode::paste;
inline constexpr bool restoreClipboard = true;
inline constexpr bool stripFillers = true;
inline constexpr bool autoCapitalize = true;
inline constexpr bool swallowEscapeWhileDictating = true;
inline constexpr bool spokenPunctuation = false;
inline constexpr bool trailingPeriod = false;
inline constexpr bool launchAtLogin = false;
inline constexpr bool settingsExpanded = false;
inline constexpr bool dictationEngineChosen = false;
inline constexpr std::int64_t rewriteBudgetMS = 400;
inline constexpr std::int64_t autoStopMinutes = 0;
inline constexpr std::int64_t historyRetentionDays = 0;
inline constexpr const char* dictationEngine = "apple-on-device";
inline constexpr const char* rewriteEngine = "rules-only";
inline constexpr const char* language = "en-US";
inline constexpr const char* recognitionLanguage = ""; // empty: the language is detected
inline constexpr const char* hudFont = "";             // empty: the first installed fallback
} // namespace Default

Palette theme();
void setTheme(Palette palette); // also sets Neon::palette, before observers run
Trigger trigger();
void setTrigger(Trigger trigger);
PasteShortcut pasteShortcut();
void setPasteShortcut(PasteShortcut shortcut);
CancelKey cancelKey();
void setCancelKey(CancelKey key); // announces TriggerStore::changed, then orvaneCancelKeyChanged
TriggerMode triggerMode();
void setTriggerMode(TriggerMode mode);
HUDPreference hudStyle();
void setHudStyle(HUDPreference style);
HUDMaterial hudMaterial();
void setHudMaterial(HUDMaterial material);
WindowStyle windowStyle();
void setWindowStyle(WindowStyle style); // announces nothing
WindowTextSize windowTextSize();
void setWindowTextSize(WindowTextSize size); // announces nothing
PillOutline pillOutline();
void setPillOutline(const PillOutline& outline);
InsertMode insertMode();
void setInsertMode(InsertMode mode); // announces nothing
bool restoreClipboard();
void setRestoreClipboard(bool restore); // announces nothing

// These announce nothing.
bool stripFillers();
void setStripFillers(bool on);
bool autoCapitalize();
void setAutoCapitalize(bool on);
bool swallowEscapeWhileDictating();
void setSwallowEscapeWhileDictating(bool swallow);
bool spokenPunctuation();
void setSpokenPunctuation(bool on);
bool trailingPeriod();
void setTrailingPeriod(bool on);
bool launchAtLogin();
void setLaunchAtLogin(bool launch);
bool settingsExpanded(); // the settings window shows its MORE cards
void setSettingsExpanded(bool expanded);
std::int64_t rewriteBudgetMS();
void setRewriteBudgetMS(std::int64_t milliseconds);
std::int64_t autoStopMinutes();
void setAutoStopMinutes(std::int64_t minutes);
std::int64_t historyRetentionDays();
void setHistoryRetentionDays(std::int64_t days);

// The engine ids of the catalogue, the language and the language an upload names.
std::string dictationEngine();
std::optional<std::string> storedDictationEngine(); // nothing when no text is stored
void setDictationEngine(const std::string& id);
bool dictationEngineChosen(); // the user picked the dictation engine in the settings window
void setDictationEngineChosen(bool chosen);
std::string rewriteEngine();
void setRewriteEngine(const std::string& id);
std::string language();
void setLanguage(const std::string& language);
std::string recognitionLanguage();
void setRecognitionLanguage(const std::string& language);

// The family name of the pill's hint font; empty for the fallbacks.
std::string hudFont();
void setHudFont(const std::string& family);
// The saved pill position "x,y"; nothing when it does not hold exactly two finite numbers.
std::optional<Point> hudOrigin();
void setHudOrigin(const std::string& text); // the text as HUDPlacement::originText writes it

// The per-installation identifier of feedback reports; nothing before the first report.
std::optional<std::string> installID();
void setInstallID(const std::string& id);
// The feedback endpoint set by hand: nothing when none is stored, an empty text when the stored value is
// not text.
std::optional<std::string> feedbackEndpoint();
// The designated requirement recorded at the last launch that could read one.
std::optional<std::string> signingRequirement();
void setSigningRequirement(const std::string& requirement);

// A recorded key. The setter stores the binding's JSON as data, or removes the key for none, then
// announces TriggerStore::changed.
std::optional<KeyBinding> customKey(CustomKey which);
void setCustomKey(CustomKey which, const std::optional<KeyBinding>& binding);

// The same by the stored key's name ("customTriggerKey", "customPasteKey" or "customFeedbackKey").
std::optional<KeyBinding> binding(std::string_view key);
// Stores the binding's JSON as data, or removes the key for none; then announces TriggerStore::changed,
// whether or not anything changed (setCustomKey returns at once when nothing would).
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
