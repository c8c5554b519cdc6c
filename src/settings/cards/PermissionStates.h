#pragma once

#include <array>
#include <string_view>

#include "foundations/CaseNames.h"
#include "platform/Authorization.h"
#include "settings/SettingsState.h"

namespace orvane {

// The permission a row of the permission card stands for.
enum class PermissionPane { microphone, speechRecognition, accessibility };
template <>
inline constexpr std::array<std::string_view, 3> caseNames<PermissionPane> = {"microphone", "speechRecognition",
                                                                              "accessibility"};

// Reading and asking for the three privacy permissions from the settings window. Main thread.
namespace PermissionStates {

// The delay after "Reset & Ask Again" before the three requests, in seconds.
inline constexpr double requestDelay = 0.4;

// The row's title: "Microphone", "Speech Recognition", "Accessibility".
std::string_view title(PermissionPane pane);
// What to do instead of opening a settings page, which this desktop does not have for the permission.
std::string_view hint(PermissionPane pane);
// The state's word as shown (upper-cased by the row): "Granted", "Denied", "Not requested", "Restricted",
// "Unknown".
std::string_view word(PermissionState state);

PermissionState fromAuthorization(platform::Authorization authorization);

// Reads the three states and the default input's name into the state (each assigned at every poll), then
// the running rival dictation applications into `conflicts`.
void refresh(SettingsState& state);

// "Grant" on a row: the microphone is asked for only while undecided, speech recognition always, and
// Accessibility is checked with the desktop's prompt. No page is opened; the next poll shows the answer.
void grant(PermissionPane pane);

// "Reset & Ask Again": resets the stored grants (blocking until the consent tool is done), then asks for
// the three again after requestDelay, without opening anything.
void resetAndAskAgain();

} // namespace PermissionStates

} // namespace orvane
