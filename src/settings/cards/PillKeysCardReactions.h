#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundations/CaseNames.h"
#include "foundations/KeyBinding.h"
#include "foundations/Neon.h"
#include "foundations/Prefs.h"

namespace orvane {

// What the pill and keys card does when the user changes one of its values. A reaction runs once for a
// value that changed (the settings state decides that), stores the preference at once and writes its log
// line after the write. No Qt. Main thread.
namespace PillKeysCardReactions {

void hudStyleChanged(HUDPreference style);
// Stores the requested value under "launchAtLogin", asks the login item to follow it (through the shell's
// hook) and returns whether the program is registered afterwards: the switch takes that value (and, when
// it differs from the request, its reaction runs once more with it).
bool launchAtLoginChanged(bool requested);
void autoStopChanged(std::int64_t minutes);
void hudMaterialChanged(HUDMaterial material);
void pillOutlineChanged(const PillOutline& outline);
// The outline text field: stored only while the outline is custom and the text is a colour, in the form
// outlineText gives it; then TriggerStore::changed is posted and the line logged.
void outlineHexChanged(const std::string& text, const PillOutline& outline);
void themeChanged(Palette palette);
void feedbackKeyCaptured(const std::optional<KeyBinding>& key);
void swallowEscapeChanged(bool swallow);

// A colour text as the outline keeps it: with its leading "#" (added when the user left it out), so that
// the stored preference reads back as the same colour. Nothing when Color::fromHex refuses the text.
std::optional<std::string> outlineText(std::string_view text);

// The orange note naming the other dictation applications that run; nothing when none runs.
std::optional<std::string> conflictNote(const std::vector<std::string>& running);

} // namespace PillKeysCardReactions

} // namespace orvane
