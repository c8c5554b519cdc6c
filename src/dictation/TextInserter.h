#pragma once

#include <optional>
#include <string>

#include "dictation/FocusAnchor.h"
#include "platform/Workspace.h"

namespace orvane {

// Puts a finished text into the application the user works in, by way of the clipboard and the desktop's
// paste chord, and gives the user's clipboard back afterwards.
//
// Time line of one insertion in paste mode, T being the call: the clipboard holds the text at T; the first
// delivery runs at T + 0.06 s; while this application is in front with no window of its own active, a
// delivery hands the focus back to AppFocus::lastExternal() and tries again 0.15 s later (at most three
// times; the fourth delivery always pastes); the clipboard is put back 1.0 s after the paste chord.
//
// The user's clipboard is never lost: the saved contents are put back only while the clipboard still
// holds the text this insertion put there (a copy made in that second wins), and an insertion that finds
// an earlier insertion's text still waiting for its restore keeps the contents that earlier one saved, so
// the user's own contents come back, not a dictation.
//
// Everything runs on the main thread; nothing is reported to the caller and nothing can be cancelled.
namespace TextInserter {

inline constexpr double pasteDelay = 0.06;    // from insert to the first delivery
inline constexpr double handBackDelay = 0.15; // from a hand-back to the next delivery
inline constexpr int handBackAttempts = 3;    // attempts 0, 1 and 2 may hand the focus back
inline constexpr double restoreDelay = 1.0;   // from the paste chord to the clipboard restore
inline constexpr double keyGap = 0.020;       // between the key-down and the key-up of V

// Puts the text on the clipboard and, unless the insert mode is copy-only, pastes it into the front
// application a moment later, giving the focus back to `anchor` first when its application is in front.
// `into` is the application the caller aims at; it travels with the insertion but no step reads it.
void insert(const std::string& text, const std::optional<platform::RunningApplication>& into,
            const std::optional<FocusAnchor>& anchor);

} // namespace TextInserter

} // namespace orvane
