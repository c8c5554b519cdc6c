#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "foundations/Color.h"
#include "foundations/Prefs.h"

namespace orvane {

// How the pill looks for a state text. The look is chosen from the text alone, by substrings in any
// letter case, so the texts the engine sends and these rules are one contract: "Listening" listens,
// "Transcribing" transcribes, "Grant ... to Orvane" and "No on-device model ..." warn, and everything
// else ("Discard?", "Discarded", "Starting the local server…", "Dictation failed — ...") is neutral.
struct HUDLook {
    enum class Kind { warning, listening, transcribing, neutral };

    Kind kind = Kind::neutral;
    bool listening = false;  // "listen" or "speak": the meter and the key hint replace the text
    bool warning = false;    // "grant" or "no on-device"
    Color tint;              // the glyph's colour and the ring's
    std::string_view symbol; // the symbol drawn on the left; empty: the brand glyph
    bool ringed = false;     // listening or warning: the only looks that light the outline

    static HUDLook of(std::string_view state);

    // The fixed tints (as on a dark surface).
    static constexpr Color orange{1.0, 0.624, 0.039};
    static constexpr Color red{1.0, 0.271, 0.227};
    static constexpr Color accentBlue{0.039, 0.518, 1.0};
    static constexpr Color secondaryLabel{1.0, 1.0, 1.0, 0.55};
    static constexpr Color primaryLabel{1.0, 1.0, 1.0, 0.85};
};

// The texts of the pill's small upper-cased lines, read from the preferences at each call.
namespace HUDText {
// By the trigger mode: "release to finish" (hold), "pause to stop" (automatic), else the trigger key's
// name and " to stop": the recorded "customTriggerKey" described, or the built-in key's short name.
std::string hint();
// The hint as shown: upper-cased ("ALT TO STOP").
std::string hintLine();
// The question as shown under the state text: upper-cased; none stays none.
std::optional<std::string> questionLine(const std::optional<std::string>& question);
} // namespace HUDText

// The pill's outline: its colour (with opacity) and line width.
struct PillStroke {
    Color color;
    double width = 1.5;

    // tint: the look's tint at 0.9 when ringed, else invisible; none: clear; black: black; custom: the
    // parsed colour, black when it does not parse. Width 1.5 on glass; on neon 1.5 for tint, else 1.25.
    static PillStroke of(const PillOutline& outline, const HUDLook& look, bool glass);
};

} // namespace orvane
