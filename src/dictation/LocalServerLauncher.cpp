// The transcription server's process: where its interpreter and script are, its launch and the poll until
// it answers, and its stop.
#include "dictation/LocalServer.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "dictation/LocalServerInternal.h"
#include "foundations/Log.h"
#include "platform/Platform.h"
#include "platform/SerialQueue.h"

// The launcher hands the server this process's environment with one variable replaced.
extern char** environ;

namespace orvane::LocalServer {

using namespace internal;

namespace fs = std::filesystem;

namespace {

constexpr double kPollInterval = 0.5;

// The server this process launched. It is never destroyed: a poll may still run while the process exits.
struct Launched {
    std::mutex lock; // guards server
    std::shared_ptr<platform::ChildProcess> server;
};

Launched& launched()
{
    static auto* l = new Launched;
    return *l;
}

// The poll of startServer blocks on its probes, so it runs here rather than on the main thread.
platform::SerialQueue& pollQueue()
{
    static auto* queue = new platform::SerialQueue("app.orvane.asr-poll");
    return *queue;
}

struct Launch {
    std::shared_ptr<platform::ChildProcess> child;
    double timeout = 0.0;
    double deadline = 0.0;
    std::function<void(bool)> completion;
};

void schedulePoll(std::shared_ptr<Launch> launch);

// One turn of the poll, on the poll queue: answers, has exited, has run out of time, or goes on.
void poll(const std::shared_ptr<Launch>& launch)
{
    const int pid = launch->child->pid();
    if (isRunning(transcription().id, 0)) {
        launch->completion(true);
        return;
    }
    if (!launch->child->isRunning()) {
        Log::write("asr server exited before it answered pid=" + std::to_string(pid) +
                   " status=" + std::to_string(launch->child->wait()));
        launch->completion(false);
        return;
    }
    if (platform::clock().now() > launch->deadline) {
        Log::write("asr server did not answer within " + std::to_string(static_cast<long long>(launch->timeout)) +
                   " s pid=" + std::to_string(pid));
        launch->completion(false);
        return;
    }
    schedulePoll(launch);
}

void schedulePoll(std::shared_ptr<Launch> launch)
{
    platform::mainLoop().postAfter(kPollInterval,
                                   [launch = std::move(launch)] { pollQueue().async([launch] { poll(launch); }); });
}

std::map<std::string, std::string> environmentWith(const std::string& name, const std::string& value)
{
    std::map<std::string, std::string> environment;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view text(*entry);
        const std::size_t equals = text.find('=');
        if (equals == text.npos || equals == 0)
            continue;
        environment.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
    }
    environment[name] = value;
    return environment;
}

// The server this process launched earlier goes before another one is launched; the launcher reaps it.
void stopPreviousServer()
{
    Launched& l = launched();
    std::lock_guard lock(l.lock);
    if (!l.server)
        return;
    if (l.server->isRunning()) {
        l.server->terminate();
        Log::write("asr server stopped before a new launch pid=" + std::to_string(l.server->pid()));
    }
    l.server.reset();
}

} // namespace

// ---- the transcription server's process ------------------------------------------------------------

fs::path interpreter()
{
    // Beside the rest of the data, in the "Orvane" folder; an environment made by an earlier setup script,
    // at ~/.local/share/orvane/asr, is still used while there is none in the new place.
    const fs::path current = platform::paths().applicationSupport() / "Orvane" / "asr" / "bin" / "python";
    const fs::path earlier = platform::paths().home() / ".local" / "share" / "orvane" / "asr" / "bin" / "python";
    std::error_code ec;
    if (!fs::exists(current, ec) && fs::exists(earlier, ec))
        return earlier;
    return current;
}

std::optional<fs::path> serverScript()
{
    const auto resources = platform::paths().resources();
    if (!resources)
        return std::nullopt;
    return *resources / "asr-server.py";
}

bool isServerInstalled()
{
    std::error_code ec;
    const auto status = fs::status(interpreter(), ec);
    if (ec || !fs::is_regular_file(status))
        return false;
    constexpr auto anyExec = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    return (status.permissions() & anyExec) != fs::perms::none && serverScript().has_value();
}

void startServer(double timeout, const std::string& model, std::function<void(bool)> completion)
{
    if (isRunning(transcription().id, 0)) {
        completion(true);
        return;
    }
    const auto script = serverScript();
    if (!isServerInstalled() || !script) {
        completion(false);
        return;
    }
    std::error_code ec;
    if (!fs::is_regular_file(*script, ec)) {
        Log::write("asr server not launched: " + script->string() + " is missing");
        completion(false);
        return;
    }
    stopPreviousServer();

    platform::ProcessSpec command;
    command.executable = interpreter().string();
    command.arguments = {script->string(), "--port", std::to_string(portOf(transcription()))};
    command.environment = environmentWith("ORVANE_ASR_MODEL", model);
    command.outputFile = (Log::directory() / "asr-server.log").string(); // appended to, created 0600

    auto spawned = platform::processes().spawn(command);
    if (!spawned) {
        Log::write("asr server launch failed: " + spawned.error());
        completion(false);
        return;
    }
    auto launch = std::make_shared<Launch>();
    launch->child = spawned.value();
    launch->timeout = timeout;
    launch->deadline = platform::clock().now() + timeout;
    launch->completion = std::move(completion);
    {
        Launched& l = launched();
        std::lock_guard lock(l.lock);
        l.server = launch->child;
    }
    Log::write("asr server launched pid=" + std::to_string(launch->child->pid()));
    schedulePoll(std::move(launch));
}

void stopLaunchedServer()
{
    stopLaunchedServerFor("on quit");
}

std::shared_ptr<platform::ChildProcess> stopLaunchedServerFor(std::string_view reason)
{
    Launched& l = launched();
    std::lock_guard lock(l.lock);
    if (!l.server || !l.server->isRunning())
        return nullptr;
    l.server->terminate();
    Log::write("asr server stopped " + std::string(reason) + " pid=" + std::to_string(l.server->pid()));
    return std::exchange(l.server, nullptr);
}

bool waitForExit(const std::shared_ptr<platform::ChildProcess>& process, double timeout)
{
    if (!process || !process->isRunning())
        return true;
    // wait() has no bound of its own: a thread of its own makes it, and the bounded wait is here. A
    // process that outlives the bound keeps that thread until it ends.
    struct Ended {
        std::mutex mutex;
        std::condition_variable signal;
        bool ended = false;
    };
    auto ended = std::make_shared<Ended>();
    try {
        std::thread([process, ended] {
            process->wait();
            std::lock_guard lock(ended->mutex);
            ended->ended = true;
            ended->signal.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return !process->isRunning();
    }
    std::unique_lock lock(ended->mutex);
    ended->signal.wait_for(lock, std::chrono::duration<double>(std::max(timeout, 0.0)), [&] { return ended->ended; });
    return ended->ended;
}

} // namespace orvane::LocalServer
