#include "settings/cards/PermissionStates.h"

#include "dictation/Permissions.h"
#include "foundations/DictationConflict.h"
#include "platform/Platform.h"

namespace orvane::PermissionStates {

std::string_view title(PermissionPane pane)
{
    constexpr std::string_view titles[] = {"Microphone", "Speech Recognition", "Accessibility"};
    return titles[static_cast<int>(pane)];
}

std::string_view hint(PermissionPane pane)
{
    constexpr std::string_view hints[] = {
        "Orvane records the default input of PulseAudio or PipeWire: pick it in the desktop's sound settings.",
        "Speech is recognised on this computer; no grant is needed.",
        "Key capture and pasting need an X11 session whose X server offers XInput2 and XTest.",
    };
    return hints[static_cast<int>(pane)];
}

std::string_view word(PermissionState state)
{
    constexpr std::string_view words[] = {"Granted", "Denied", "Not requested", "Restricted", "Unknown"};
    return words[static_cast<int>(state)];
}

PermissionState fromAuthorization(platform::Authorization authorization)
{
    using platform::Authorization;
    switch (authorization) {
    case Authorization::notDetermined:
        return PermissionState::notDetermined;
    case Authorization::denied:
        return PermissionState::denied;
    case Authorization::restricted:
        return PermissionState::restricted;
    case Authorization::authorized:
        return PermissionState::granted;
    }
    return PermissionState::unknown;
}

void refresh(SettingsState& state)
{
    state.microphone.set(fromAuthorization(platform::audio().microphoneAuthorization()));
    state.speechRecognition.set(fromAuthorization(platform::speech().authorizationStatus()));
    state.accessibility.set(Permissions::accessibilityTrusted(false) ? PermissionState::granted
                                                                     : PermissionState::denied);
    state.inputName.set(platform::audio().defaultInputName().value_or(unknownInputName));
    state.conflicts.set(DictationConflict::running());
}

void grant(PermissionPane pane)
{
    switch (pane) {
    case PermissionPane::microphone:
        Permissions::requestMicrophone();
        break;
    case PermissionPane::speechRecognition:
        Permissions::requestSpeech();
        break;
    case PermissionPane::accessibility:
        Permissions::accessibilityTrusted(true);
        break;
    }
}

void resetAndAskAgain()
{
    Permissions::resetAll();
    platform::mainLoop().postAfter(requestDelay, [] {
        for (PermissionPane pane : allCases<PermissionPane>())
            grant(pane);
    });
}

} // namespace orvane::PermissionStates
