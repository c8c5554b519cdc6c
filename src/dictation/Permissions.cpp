#include "dictation/Permissions.h"

#include <array>

#include "foundations/Log.h"
#include "foundations/Prefs.h"
#include "platform/Platform.h"

namespace orvane::Permissions {

void requestMicrophone()
{
    if (platform::audio().microphoneAuthorization() != platform::Authorization::notDetermined)
        return;
    platform::audio().requestMicrophoneAccess([](bool) {});
}

void requestSpeech()
{
    platform::speech().requestAuthorization([](platform::Authorization) {});
}

bool accessibilityTrusted(bool prompt)
{
    if (prompt)
        platform::accessibility().promptForTrust();
    // The keyboard is what needs XInput2 (to hear keys) and XTest (to type the paste).
    return platform::keyboard().isTrusted();
}

std::optional<std::string> designatedRequirement()
{
    return std::nullopt; // the program is not code-signed on this platform
}

bool healStaleGrants()
{
    return healStaleGrants(designatedRequirement());
}

bool healStaleGrants(const std::optional<std::string>& current)
{
    if (!current)
        return false;
    const auto stored = Prefs::signingRequirement();
    // Written before the comparison, so a change is acted on at one launch only.
    Prefs::setSigningRequirement(*current);
    if (!stored || *stored == *current)
        return false;
    Log::write("signing identity changed; clearing privacy grants made against the old one");
    resetAll();
    return true;
}

void resetAll()
{
    static constexpr std::array<const char*, 3> services = {"Microphone", "SpeechRecognition", "Accessibility"};
    std::string bundle = platform::workspace().bundleIdentifier();
    if (bundle.empty())
        bundle = fallbackBundleIdentifier;
    for (const char* service : services) {
        platform::ProcessSpec launch;
        launch.executable = consentTool;
        launch.arguments = {"reset", service, bundle};
        // What the tool prints goes into the text log, where this process's standard error goes too.
        launch.outputFile = (Log::directory() / "orvane.log").string();
        // A missing tool fails here, at the launch: it is never looked up anywhere else.
        auto child = platform::processes().spawn(launch);
        if (!child) {
            Log::write(std::string("tccutil reset ") + service + " could not run: " + child.error());
            continue;
        }
        const int status = child.value()->wait();
        if (status != 0)
            Log::write(std::string("tccutil reset ") + service + " failed status=" + std::to_string(status));
    }
}

} // namespace orvane::Permissions
