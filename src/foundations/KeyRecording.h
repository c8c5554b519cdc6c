#pragma once

#include <cstdint>
#include <optional>

namespace orvane {

// Whether a control of the settings window waits for a key to record. While one waits, the key tap stands
// aside: it gives up its grabs, so that a chord it holds (a recorded key, the paste shortcut) reaches the
// window and can be recorded, and it acts on no key, so that the key being recorded starts nothing.
// Recorders announce each capture with begin() and its end with end(). Main thread.
namespace KeyRecording {

// "Orvane.keyRecordingChanged": posted when the first capture begins and when the last one ends.
inline constexpr const char* changed = "Orvane.keyRecordingChanged";

void begin();
// An end without a capture under way is ignored. `key` is the virtual key code whose press ended the
// capture (the recorded key, or Escape), none when it was abandoned.
void end(std::optional<std::int64_t> key = std::nullopt);
bool active();
// The key whose press ended the most recent capture, if one did.
std::optional<std::int64_t> endingKey();
// Whether the virtual key code is a lock key, which toggles a state and is never recorded: Caps Lock (57)
// and Num Lock (71, the key in the place of the keypad's Clear). Scroll Lock has no virtual key code.
bool isLockKey(std::int64_t keyCode);

} // namespace KeyRecording

} // namespace orvane
