#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dictation/HUDSurface.h"
#include "dictation/LocalServer.h"
#include "feedback/FeedbackSubmitter.h"
#include "platform/Result.h"

namespace orvane {

class AppDelegate;

// The command-line self-test options, read once during start-up after "ready". Each one exercises one
// piece of the system: a feedback submission, the feedback and settings windows, the icon-set export, the
// local rewrite and transcription servers, a test dictation, the pill. Start-up purges old history and
// diagnostics between the two halves, whatever the options are. Main thread.
//
// An option is present when an argument equals its text exactly; a valued option takes the argument after
// its first occurrence, unchanged, and does nothing when it is the last one. Every option that ends the
// process does so through the delegate's terminate with status 0 when it succeeded and 1 when it failed; a
// failure is logged and said once more on standard output ("orvane: " and the log line).
namespace SelfTestOptions {

enum class Outcome {
    proceed, // start-up goes on
    end,     // an option ended start-up here (the process ends, or nothing after it may run)
};

// A pill of the options' own, apart from the controller's, and whether its panel is on screen.
struct Pill {
    std::shared_ptr<HUDSurface> hud;
    std::function<bool()> panelVisible;
};

// What the options act through. defaultOperations() wires the real ones; tests replace them.
struct Operations {
    std::function<FeedbackPayload(const FeedbackDraft&, std::string_view id, std::string_view createdAt)>
        feedbackPayload;
    std::function<void(FeedbackPayload, std::function<void(FeedbackSubmitter::SubmitResult)>)> submitFeedback;
    std::function<void(const std::optional<std::string>& dictated)> showFeedback;
    std::function<void()> showSettings;
    // The icon set and the three menu-bar images into a folder; empty on success, else why not.
    std::function<std::optional<std::string>(const std::filesystem::path& folder)> writeIcons;
    std::function<void(const std::string& text, const LocalServer::Endpoint&, double timeout,
                       std::function<void(LocalServer::TextResult)>, LocalServer::RejectionHandler)>
        rewrite;
    std::function<void(double timeout, const std::string& model, std::function<void(bool)>)> startServer;
    // The transcription upload of a recording through the attempts in order.
    std::function<void(std::string audio, const LocalServer::Endpoint&, std::vector<LocalServer::Attempt>,
                       std::function<void(LocalServer::TextResult)>)>
        upload;
    std::function<bool(std::string_view id, double maxAge)> isRunning;
    std::function<void(AppDelegate&, double seconds)> testUtterance;
    std::function<Pill()> makePill;
};
Operations defaultOperations();

// The options up to and including "--server-dictate-test".
Outcome runBeforePurge(const std::vector<std::string>& arguments, AppDelegate& delegate, const Operations& operations);
// The options from "--dictate-test" on.
Outcome runAfterPurge(const std::vector<std::string>& arguments, AppDelegate& delegate, const Operations& operations);

// Whether any of the self-test options is among the arguments (the program's name, first, is not one).
bool anyGiven(const std::vector<std::string>& arguments);

// A seconds value: an optional sign, digits with an optional fraction and exponent (or "inf", "nan"),
// the whole text; nothing when it does not parse. Independent of the locale.
std::optional<double> parseSeconds(std::string_view text);

// The recording "--transcribe-file" uploads: a regular file (a link to one is followed) of at most 64 MiB;
// else why it cannot be read. Never waits on a FIFO or reads a device.
Result<std::string> readRecording(const std::filesystem::path& file);

// The 28 bands of frame i of the preview pill's meter.
std::vector<float> previewFrame(int i);

} // namespace SelfTestOptions

} // namespace orvane
