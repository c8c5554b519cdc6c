#include "shell/SelfTestOptions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include <QWidget>

#include "dictation/hud/HUD.h"
#include "feedback/FeedbackWindowController.h"
#include "foundations/InternetDate.h"
#include "foundations/Log.h"
#include "foundations/kit/BrandMark.h"
#include "platform/Paths.h"
#include "platform/Platform.h"
#include "platform/Uuid.h"
#include "settings/SettingsWindow.h"
#include "shell/AppDelegate.h"

namespace orvane::SelfTestOptions {

namespace {

// Replies end the process this long after they arrive, so that their log line is written first.
constexpr double kReplyQuitDelay = 0.4;
constexpr double kRewriteTimeout = 8.0;
constexpr double kServerStartTimeout = 25.0;
constexpr const char* kTranscriptionModel = "mlx-community/whisper-large-v3-turbo";
// The transcription server refuses larger bodies.
constexpr std::size_t kMaxRecordingBytes = std::size_t{64} << 20;
constexpr int kPillCycles = 5;
constexpr std::size_t kBands = 28;
constexpr double kSelfTestQuitDelay = 0.5;
constexpr int kPreviewFrames = 41;
constexpr double kPreviewFrameInterval = 0.07;
constexpr double kPreviewSeconds = 8.0;

// The options, each spelt once: the runs below and anyGiven() read them from here.
constexpr std::string_view kFeedbackTest = "--feedback-test";
constexpr std::string_view kFeedbackVoice = "--feedback-voice";
constexpr std::string_view kFeedback = "--feedback";
constexpr std::string_view kWriteIcon = "--write-icon";
constexpr std::string_view kSettingsMore = "--settings-more";
constexpr std::string_view kSettings = "--settings";
constexpr std::string_view kRewriteTest = "--rewrite-test";
constexpr std::string_view kTranscribeFile = "--transcribe-file";
constexpr std::string_view kServerDictateTest = "--server-dictate-test";
constexpr std::string_view kDictateTest = "--dictate-test";
constexpr std::string_view kHudSelftest = "--hud-selftest";
constexpr std::string_view kHudPreview = "--hud-preview";
constexpr std::string_view kOptions[] = {kFeedbackTest,      kFeedbackVoice, kFeedback,    kWriteIcon,
                                         kSettingsMore,      kSettings,      kRewriteTest, kTranscribeFile,
                                         kServerDictateTest, kDictateTest,   kHudSelftest, kHudPreview};

enum Status : int { succeeded = 0, failed = 1 };

using Arguments = std::vector<std::string>;

bool present(const Arguments& arguments, std::string_view option)
{
    return std::find(arguments.begin(), arguments.end(), option) != arguments.end();
}

// The argument after the option's first occurrence.
std::optional<std::string> value(const Arguments& arguments, std::string_view option)
{
    const auto found = std::find(arguments.begin(), arguments.end(), option);
    if (found == arguments.end() || std::next(found) == arguments.end())
        return std::nullopt;
    return *std::next(found);
}

std::optional<double> seconds(const Arguments& arguments, std::string_view option)
{
    const auto text = value(arguments, option);
    return text ? parseSeconds(*text) : std::nullopt;
}

// Standard error is the log once it is installed: a failure is also said where the caller reads.
void logFailure(const std::string& line)
{
    Log::write(line);
    std::fputs(("orvane: " + line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// The delegate's quit path with an exit status. Replies hold a copy: they may outlive what started them.
using Terminate = std::function<void(int status)>;

void terminateAfter(const Terminate& terminate, double delay, int status)
{
    platform::mainLoop().postAfter(delay, [terminate, status] {
        if (terminate)
            terminate(status);
    });
}

// Logs the outcome of a reply and ends the process a little later. Main loop.
void reportAndEnd(const Terminate& terminate, bool ok, const std::string& line)
{
    if (ok)
        Log::write(line);
    else
        logFailure(line);
    terminateAfter(terminate, kReplyQuitDelay, ok ? succeeded : failed);
}

// The same for a reply that may arrive on another thread: it hops to the main loop first.
void reportAndEndOnMain(const Terminate& terminate, bool ok, std::string line)
{
    platform::mainLoop().post([terminate, ok, line = std::move(line)] { reportAndEnd(terminate, ok, line); });
}

void feedbackTest(const Terminate& terminate, const Operations& operations)
{
    FeedbackDraft draft;
    draft.kind = FeedbackKind::idea;
    draft.message = "client path smoke test from --feedback-test";
    draft.includeLogs = draft.includeTranscript = draft.includeSystemInfo = true;
    const std::string createdAt = InternetDate::format(platform::clock().wallNow());
    FeedbackPayload payload = operations.feedbackPayload(draft, platform::newUUID(), createdAt);
    // The completion runs on the main loop.
    operations.submitFeedback(std::move(payload), [terminate](FeedbackSubmitter::SubmitResult result) {
        reportAndEnd(terminate, bool(result),
                     result ? "feedback-test ok id=" + result.value()
                            : "feedback-test failed: " + result.error().description());
    });
}

void writeIcons(const Terminate& terminate, const std::filesystem::path& folder, const Operations& operations)
{
    const auto problem = operations.writeIcons(folder);
    if (problem)
        logFailure("iconset failed: " + *problem);
    else
        Log::write("iconset written to " + folder.string());
    if (terminate)
        terminate(problem ? failed : succeeded);
}

void rewriteTest(const Terminate& terminate, const std::string& text, const Operations& operations)
{
    // The rejection is told on the reply's thread just before the completion.
    auto rejection = std::make_shared<std::optional<std::string>>();
    operations.rewrite(
        text, LocalServer::rewriteEndpoint(), kRewriteTimeout,
        [terminate, rejection](LocalServer::TextResult result) {
            if (!result)
                reportAndEndOnMain(terminate, false, "rewrite-test failed: " + result.error().description());
            else if (*rejection)
                reportAndEndOnMain(terminate, false, "rewrite-test failed: " + **rejection);
            else
                reportAndEndOnMain(terminate, true, "rewrite-test ok: " + result.value());
        },
        [rejection](const std::string& reason) { *rejection = reason; });
}

void transcribeFile(const Terminate& terminate, const std::filesystem::path& file, const Operations& operations)
{
    auto upload = [terminate, file, operations](bool) {
        // Whatever the start reported: the upload says what the server does.
        platform::mainLoop().post([terminate, file, operations] {
            auto done = [terminate](LocalServer::TextResult result) {
                reportAndEndOnMain(terminate, bool(result),
                                   result ? "transcribe-file ok: " + result.value()
                                          : "transcribe-file failed: " + result.error().description());
            };
            auto audio = readRecording(file);
            if (!audio) {
                logFailure("transcribe-file cannot read " + file.string() + ": " + audio.error());
                done(LocalServer::TextResult::failure(LocalServer::ServerError::badResponse(-1)));
                return;
            }
            LocalServer::Endpoint endpoint = LocalServer::transcription();
            endpoint.model = kTranscriptionModel;
            operations.upload(std::move(audio.value()), endpoint, LocalServer::transcriptionAttempts(), done);
        });
    };
    operations.startServer(kServerStartTimeout, kTranscriptionModel, upload);
}

void serverDictateTest(AppDelegate& delegate, double duration, const Operations& operations)
{
    Prefs::setDictationEngine(LocalServer::transcription().id);
    const bool running = operations.isRunning(LocalServer::transcription().id, 0);
    Log::write("server dictate test: engine=" + Prefs::dictationEngine() + " running=" + (running ? "true" : "false"));
    operations.testUtterance(delegate, duration);
}

void hudSelfTest(AppDelegate& delegate, const Operations& operations)
{
    const Pill pill = operations.makePill();
    const std::vector<float> frame(kBands, 0.6f);
    bool working = true;
    for (int cycle = 0; cycle < kPillCycles; ++cycle) {
        pill.hud->show("Listening", std::nullopt);
        pill.hud->updateSpectrum(frame);
        const bool shown = pill.panelVisible();
        pill.hud->hide();
        const bool hidden = !pill.panelVisible();
        working = working && shown && hidden;
        Log::write("selftest cycle=" + std::to_string(cycle) + " shown=" + (shown ? "true" : "false") +
                   " hiddenAfterHide=" + (hidden ? "true" : "false"));
    }
    // The pill lives until the process ends.
    terminateAfter(delegate.environment().terminate, kSelfTestQuitDelay, working ? succeeded : failed);
}

void hudPreview(AppDelegate& delegate, const Operations& operations)
{
    const Pill pill = operations.makePill();
    pill.hud->show("Listening\u2026", std::nullopt);
    delegate.keepHUDPreview(pill.hud);
    std::weak_ptr<HUDSurface> preview = pill.hud;
    auto& loop = platform::mainLoop();
    for (int i = 0; i < kPreviewFrames; ++i) {
        loop.postAfter(i * kPreviewFrameInterval, [preview, i] {
            if (const auto hud = preview.lock())
                hud->updateSpectrum(previewFrame(i));
        });
    }
    loop.postAfter(kPreviewSeconds, [preview, terminate = delegate.environment().terminate] {
        if (const auto hud = preview.lock())
            hud->hide();
        if (terminate)
            terminate(succeeded);
    });
}

} // namespace

bool anyGiven(const Arguments& arguments)
{
    for (std::size_t i = 1; i < arguments.size(); ++i)
        for (std::string_view option : kOptions)
            if (arguments[i] == option)
                return true;
    return false;
}

std::optional<double> parseSeconds(std::string_view text)
{
    // from_chars takes a minus sign but not a plus sign; "+-1" stays refused.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '-' || text.front() == '+'))
            return std::nullopt;
    }
    double number = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, number);
    if (text.empty() || error != std::errc() || stop != end)
        return std::nullopt;
    return number;
}

Result<std::string> readRecording(const std::filesystem::path& file)
{
    // A link the user named is followed; what it leads to is read as any stored file is.
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::canonical(file, ec);
    if (ec)
        return Result<std::string>::failure(ec.message());
    auto bytes = platform::readRegularFile(target, kMaxRecordingBytes);
    if (!bytes)
        return Result<std::string>::failure(bytes.error().reason);
    return std::move(bytes.value());
}

std::vector<float> previewFrame(int i)
{
    std::vector<float> bands(kBands, 0.0f);
    if (i < 8)
        return bands;
    const double t = i;
    const double c1 = 0.28 + 0.09 * std::sin(0.55 * t);
    const double c2 = 0.6 + 0.07 * std::cos(0.4 * t);
    const double a = 0.45 + 0.42 * std::abs(std::sin(0.6 * t));
    for (std::size_t j = 0; j < kBands; ++j) {
        const double x = static_cast<double>(j) / 27.0;
        const double first = (x - c1) / 0.16;
        const double second = (x - c2) / 0.13;
        const double level = a * (std::exp(-first * first) + 0.72 * std::exp(-second * second));
        bands[j] = static_cast<float>(std::min(1.0, level));
    }
    return bands;
}

Outcome runBeforePurge(const Arguments& arguments, AppDelegate& delegate, const Operations& operations)
{
    const Terminate& terminate = delegate.environment().terminate;
    if (present(arguments, kFeedbackTest))
        feedbackTest(terminate, operations);
    if (const auto text = value(arguments, kFeedbackVoice))
        operations.showFeedback(*text);
    if (present(arguments, kFeedback))
        operations.showFeedback(std::nullopt);
    if (const auto folder = value(arguments, kWriteIcon)) {
        writeIcons(terminate, *folder, operations);
        return Outcome::end;
    }
    if (present(arguments, kSettingsMore)) {
        Prefs::setSettingsExpanded(true);
        operations.showSettings();
    } else if (present(arguments, kSettings)) {
        operations.showSettings();
    }
    if (const auto text = value(arguments, kRewriteTest))
        rewriteTest(terminate, *text, operations);
    if (const auto file = value(arguments, kTranscribeFile))
        transcribeFile(terminate, *file, operations);
    if (const auto duration = seconds(arguments, kServerDictateTest))
        serverDictateTest(delegate, *duration, operations);
    return Outcome::proceed;
}

Outcome runAfterPurge(const Arguments& arguments, AppDelegate& delegate, const Operations& operations)
{
    if (const auto duration = seconds(arguments, kDictateTest))
        operations.testUtterance(delegate, *duration);
    if (present(arguments, kHudSelftest)) {
        hudSelfTest(delegate, operations);
        return Outcome::end;
    }
    if (present(arguments, kHudPreview))
        hudPreview(delegate, operations);
    return Outcome::proceed;
}

Operations defaultOperations()
{
    Operations o;
    o.feedbackPayload = FeedbackSubmitter::payload;
    o.submitFeedback = FeedbackSubmitter::submit;
    o.showFeedback = FeedbackWindowController::show;
    o.showSettings = SettingsWindow::show;
    o.writeIcons = [](const std::filesystem::path& folder) -> std::optional<std::string> {
        // A relative folder is taken from the current directory.
        const auto written = BrandMark::writeIconSet(folder);
        if (!written)
            return written.error();
        // The tray images at pixel ratio 1: "menubar-2x.png" is the 32-point-high image, 61 x 32 pixels.
        for (int scale : {1, 2, 4}) {
            const auto png = BrandMark::pngData(BrandMark::menuBarImage(16.0 * scale));
            if (!png)
                continue;
            if (auto problem = BrandMark::writePNG(*png, folder / ("menubar-" + std::to_string(scale) + "x.png")))
                return problem;
        }
        return std::nullopt;
    };
    o.rewrite = [](const std::string& text, const LocalServer::Endpoint& endpoint, double timeout,
                   std::function<void(LocalServer::TextResult)> completion, LocalServer::RejectionHandler rejected) {
        LocalServer::rewrite(text, endpoint, timeout, std::move(completion), std::move(rejected));
    };
    o.startServer = LocalServer::startServer;
    o.upload = [](std::string audio, const LocalServer::Endpoint& endpoint, std::vector<LocalServer::Attempt> attempts,
                  std::function<void(LocalServer::TextResult)> done) {
        LocalServer::tryNext(std::move(audio), endpoint, "", "", std::move(attempts), std::move(done));
    };
    o.isRunning = LocalServer::isRunning;
    o.testUtterance = [](AppDelegate& delegate, double duration) { delegate.dictation()->runTestUtterance(duration); };
    o.makePill = [] {
        auto hud = std::make_shared<HUD>();
        QWidget* panel = &hud->window();
        return Pill{hud, [panel] { return panel->isVisible(); }};
    };
    return o;
}

} // namespace orvane::SelfTestOptions
