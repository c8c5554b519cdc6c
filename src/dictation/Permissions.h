#pragma once

#include <optional>
#include <string>

namespace orvane {

// The privacy grants a dictation needs: the microphone, speech recognition and Accessibility (hearing
// the session's keys, the focus calls and the synthetic paste).
//
// On Linux the microphone and speech recognition have no grants of their own: the audio and speech
// services report them as granted, and a missing source or model fails where capture or the recogniser
// is made. Accessibility is trusted when the X server offers XInput2 and XTest. The program is unsigned,
// so there is no designated requirement and no stale grant to heal; the reset runs the consent tool
// "/usr/bin/tccutil" only where it exists (where it does not, each grant gets its "could not run" line).
//
// Main thread only. Nothing here waits for a user's answer.
namespace Permissions {

// The consent tool and the bundle identifier it is given when this application names none.
inline constexpr const char* consentTool = "/usr/bin/tccutil";
inline constexpr const char* fallbackBundleIdentifier = "com.brindlewax.orvane";

// Asks for microphone access when it has not been decided yet; otherwise does nothing.
void requestMicrophone();
// Asks for speech-recognition access, whatever was decided before.
void requestSpeech();
// Whether this process is trusted for Accessibility; with `prompt`, asks the desktop first where it has
// such a question (the answer to it comes later).
bool accessibilityTrusted(bool prompt);

// The running program's designated code-signing requirement as text; none for an unsigned program
// (always on Linux).
std::optional<std::string> designatedRequirement();

// At launch: records the current requirement and, when it differs from the one recorded before, clears
// the three grants with resetAll(). True when it reset them. Without a requirement nothing is read,
// written, logged or reset.
bool healStaleGrants();
// The same with the requirement given: the comparison and the reset behind healStaleGrants().
bool healStaleGrants(const std::optional<std::string>& current);

// Runs the consent tool once per grant ("Microphone", "SpeechRecognition", "Accessibility", in this order)
// with "reset", the grant and the bundle identifier, each run waited for on the calling thread. A run that
// cannot start or ends with a failure status gets one log line; the next grant is reset all the same.
void resetAll();

} // namespace Permissions

} // namespace orvane
