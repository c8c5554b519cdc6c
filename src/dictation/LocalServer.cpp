#include "dictation/LocalServer.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include <nlohmann/json.hpp>

#include "foundations/Log.h"
#include "platform/LoopbackPeer.h"
#include "platform/Platform.h"
#include "platform/SerialQueue.h"
#include "platform/Text.h"
#include "platform/Uuid.h"

// The launcher hands the server this process's environment with one variable replaced.
extern char** environ;

namespace orvane::LocalServer {

namespace fs = std::filesystem;

namespace {

constexpr double kProbeRequestTimeout = 0.6;
constexpr auto kProbeWait = std::chrono::milliseconds(800);
constexpr double kPollInterval = 0.5;
constexpr double kUploadTimeout = 60.0;

struct ProbeEntry {
    bool ok = false;
    double at = 0.0; // platform::clock().now() when the probe ended
};

// Process-wide state. It is never destroyed: a probe thread or a poll may still run while the process
// exits.
struct State {
    std::mutex probeLock; // guards lastProbe; never held while a probe runs
    std::map<std::string, ProbeEntry, std::less<>> lastProbe;

    std::mutex portLock;
    std::map<std::string, int, std::less<>> testPorts;

    std::mutex launchLock; // guards launchedServer
    std::shared_ptr<platform::ChildProcess> launchedServer;
};

State& state()
{
    static State* s = new State;
    return *s;
}

// The poll of startServer blocks on its probes, so it runs here rather than on the main thread.
platform::SerialQueue& pollQueue()
{
    static auto* queue = new platform::SerialQueue("app.orvane.asr-poll");
    return *queue;
}

const Endpoint* knownEndpoint(std::string_view id)
{
    for (const Endpoint* e : {&transcription(), &rewriteEndpoint()})
        if (e->id == id)
            return e;
    return nullptr;
}

int portOf(const Endpoint& endpoint)
{
    State& s = state();
    std::lock_guard lock(s.portLock);
    const auto it = s.testPorts.find(endpoint.id);
    return it == s.testPorts.end() ? endpoint.port : it->second;
}

std::string baseURL(int port)
{
    return "http://127.0.0.1:" + std::to_string(port);
}

bool isSuccess(int status)
{
    return status >= 200 && status <= 299;
}

// The status a failure reports: -1 stands for a reply that is not an HTTP response.
int reportedStatus(int status)
{
    return status >= 100 && status <= 999 ? status : -1;
}

// A server's words go into the log as one line: a line break in them must not start a forged log line.
std::string oneLine(std::string text)
{
    for (char& c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    return text;
}

bool isValidUtf8(std::string_view bytes)
{
    return platform::Text::repairUtf8(bytes) == bytes;
}

// Whether the socket listening on 127.0.0.1:port belongs to this user. Anything else counts as a server
// that is not running; when something does listen there, a log line says why it is not used.
bool listenerIsOurs(int port)
{
    using Kind = platform::LoopbackPeer::Owner::Kind;
    const auto owner = platform::LoopbackPeer::ownerOf(port);
    switch (owner.kind) {
    case Kind::thisUser:
        return true;
    case Kind::nobody:
        return false; // not running: a connection would be refused anyway
    case Kind::otherUser:
        Log::write("local server on port " + std::to_string(port) + " belongs to uid " + std::to_string(owner.uid) +
                   "; not using it");
        return false;
    case Kind::unknown:
        break;
    }
    Log::write("cannot tell who owns the local server on port " + std::to_string(port) +
               " (/proc/net/tcp unreadable); not using it");
    return false;
}

// ---- launching -------------------------------------------------------------------------------------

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
    State& s = state();
    std::lock_guard lock(s.launchLock);
    if (!s.launchedServer)
        return;
    if (s.launchedServer->isRunning()) {
        s.launchedServer->terminate();
        Log::write("asr server stopped before a new launch pid=" + std::to_string(s.launchedServer->pid()));
    }
    s.launchedServer.reset();
}

// ---- uploading -------------------------------------------------------------------------------------

// One attempt's outcome, and whether the server is down (then no later attempt can do better).
using AttemptDone = std::function<void(TextResult, bool serverDown)>;

TextResult failure(ServerError error)
{
    return TextResult::failure(std::move(error));
}

TextResult transcriptionResult(const std::string& path, const platform::HttpResponse& response)
{
    if (isSuccess(response.status)) {
        std::string candidate;
        const auto json = nlohmann::json::parse(response.body, nullptr, false);
        if (json.is_object() && json.contains("text") && json["text"].is_string())
            candidate = json["text"].get<std::string>();
        else if (isValidUtf8(response.body))
            candidate = response.body;
        std::string text = platform::Text::trim(candidate);
        if (text.empty())
            return failure(ServerError::emptyText());
        return text;
    }
    const int code = reportedStatus(response.status);
    const std::string excerpt =
        isValidUtf8(response.body) ? oneLine(platform::Text::prefix(response.body, 160)) : std::string();
    Log::write("transcribe " + path + " answered " + std::to_string(code) + ": " + excerpt);
    return failure(ServerError::badResponse(code));
}

void transcribeOnce(std::shared_ptr<const std::string> audio, const std::string& path, const Endpoint& endpoint,
                    bool sendModel, const std::string& language, const std::string& prompt, AttemptDone done)
{
    const int port = portOf(endpoint);
    if (!listenerIsOurs(port)) {
        done(failure(ServerError::notRunning()), true);
        return;
    }
    const std::string boundary = "orvane-" + platform::newUUID();
    platform::HttpRequest request;
    request.method = "POST";
    request.url = baseURL(port) + path;
    request.headers = {{"Content-Type", "multipart/form-data; boundary=" + boundary}};
    request.body = multipartBody(boundary, *audio, endpoint, sendModel, language, prompt);
    request.timeoutSeconds = kUploadTimeout;
    platform::http().sendAsync(std::move(request), [path, done = std::move(done)](platform::HttpResult result) {
        if (!result) {
            const bool refused = result.error().kind == platform::HttpError::Kind::cannotConnect;
            done(failure(ServerError::transport(result.error())), refused);
            return;
        }
        done(transcriptionResult(path, result.value()), false);
    });
}

void tryFrom(std::shared_ptr<const std::string> audio, Endpoint endpoint, std::string language, std::string prompt,
             std::vector<Attempt> attempts, std::size_t next, std::optional<ServerError> last,
             std::function<void(TextResult)> completion)
{
    if (next >= attempts.size()) {
        completion(failure(last.value_or(ServerError::badResponse(404))));
        return;
    }
    const Attempt attempt = attempts[next];
    transcribeOnce(audio, attempt.path, endpoint, attempt.sendModel, language, prompt,
                   [=, completion = std::move(completion)](TextResult result, bool serverDown) mutable {
                       if (result || serverDown) {
                           completion(std::move(result));
                           return;
                       }
                       tryFrom(audio, std::move(endpoint), std::move(language), std::move(prompt), std::move(attempts),
                               next + 1, result.error(), std::move(completion));
                   });
}

// ---- rewriting -------------------------------------------------------------------------------------

bool startsWithIgnoringCase(std::string_view text, std::string_view label)
{
    const std::size_t count = platform::Text::length(label);
    return platform::Text::foldCase(platform::Text::prefix(text, count)) == platform::Text::foldCase(label);
}

// The first `count` characters dropped.
std::string dropPrefix(const std::string& text, std::size_t count)
{
    return text.substr(platform::Text::prefix(text, count).size());
}

std::optional<std::string> replyContent(const std::string& body)
{
    const auto json = nlohmann::json::parse(body, nullptr, false);
    if (!json.is_object())
        return std::nullopt;
    const auto choices = json.find("choices");
    if (choices == json.end() || !choices->is_array() || choices->empty())
        return std::nullopt;
    for (const auto& choice : *choices)
        if (!choice.is_object())
            return std::nullopt;
    const auto& first = choices->front();
    const auto message = first.find("message");
    if (message == first.end() || !message->is_object())
        return std::nullopt;
    const auto content = message->find("content");
    if (content == message->end() || !content->is_string())
        return std::nullopt;
    return content->get<std::string>();
}

TextResult rewriteResult(const std::string& text, const platform::HttpResponse& response)
{
    if (!isSuccess(response.status) || response.body.empty())
        return failure(ServerError::badResponse(reportedStatus(response.status)));
    const auto content = replyContent(response.body);
    if (!content || platform::Text::trim(*content).empty())
        return failure(ServerError::emptyText());
    std::string result = parseRewrite(*content, text);
    if (result == text && platform::Text::trim(*content) != text) {
        Log::write("rewrite rejected " + std::to_string(platform::Text::length(*content)) + "/" +
                   std::to_string(platform::Text::length(text)) +
                   " chars: " + oneLine(platform::Text::prefix(*content, 140)));
    }
    return result;
}

} // namespace

// ---- endpoints and errors --------------------------------------------------------------------------

const Endpoint& transcription()
{
    static const Endpoint e{"server-transcription", 8020, "mlx-community/whisper-large-v3-turbo",
                            "./tools/setup-asr.sh   # once, then: ~/.local/share/orvane/asr/bin/python "
                            "tools/asr-server.py --port 8020"};
    return e;
}

const Endpoint& rewriteEndpoint()
{
    static const Endpoint e{"server-rewrite", 8021, "mlx-community/Qwen3-1.7B-4bit",
                            "mlx_lm.server --host 127.0.0.1 --port 8021 --model mlx-community/Qwen3-1.7B-4bit"};
    return e;
}

std::optional<Endpoint> endpoint(std::string_view id)
{
    if (const Endpoint* e = knownEndpoint(id))
        return *e;
    return std::nullopt;
}

std::string ServerError::description() const
{
    if (kind == Kind::notRunning)
        return "the local server is not running";
    if (kind == Kind::emptyText)
        return "the local server heard nothing";
    if (kind == Kind::transport)
        return message;
    if (code >= 500 && code <= 599)
        return "the local server could not load its model";
    if (code == 404 || code == 422)
        return "the local server rejected the request";
    return "the local server answered " + std::to_string(code);
}

void setPortForTesting(std::string_view id, std::optional<int> port)
{
    State& s = state();
    std::lock_guard lock(s.portLock);
    if (port)
        s.testPorts.insert_or_assign(std::string(id), *port);
    else if (const auto it = s.testPorts.find(id); it != s.testPorts.end())
        s.testPorts.erase(it);
}

// ---- liveness --------------------------------------------------------------------------------------

bool probe(const Endpoint& endpoint)
{
    const int port = portOf(endpoint);
    platform::HttpRequest request;
    request.method = "GET";
    request.url = baseURL(port) + "/v1/models";
    request.timeoutSeconds = kProbeRequestTimeout;

    // The request runs on a thread of its own so that the wait is bounded whatever the HTTP client does;
    // an answer that comes after the wait has given up lands in `answer` and changes nothing. The GET
    // carries nothing of the user's, so the owner of the listener is checked while it runs: the server
    // counts as running only when both say so.
    struct Answer {
        std::mutex mutex;
        std::condition_variable arrived;
        bool done = false;
        bool ok = false;
    };
    auto answer = std::make_shared<Answer>();
    std::shared_ptr<platform::Http> http = platform::services().http;
    if (!http)
        platform::http(); // reports the missing service and stops
    const auto giveUp = std::chrono::steady_clock::now() + kProbeWait;
    try {
        std::thread([answer, http = std::move(http), request = std::move(request)] {
            const auto result = http->send(request);
            const bool ok = result && isSuccess(result.value().status);
            std::lock_guard lock(answer->mutex);
            answer->done = true;
            answer->ok = ok;
            answer->arrived.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return false;
    }
    if (!listenerIsOurs(port))
        return false;
    std::unique_lock lock(answer->mutex);
    answer->arrived.wait_until(lock, giveUp, [&] { return answer->done; });
    return answer->done && answer->ok;
}

bool isRunning(std::string_view id, double maxAge)
{
    const Endpoint* e = knownEndpoint(id);
    if (!e)
        return false;
    State& s = state();
    {
        std::lock_guard lock(s.probeLock);
        const auto it = s.lastProbe.find(id);
        if (it != s.lastProbe.end() && platform::clock().now() - it->second.at < maxAge)
            return it->second.ok;
    }
    const bool ok = probe(*e);
    const double at = platform::clock().now();
    std::lock_guard lock(s.probeLock);
    s.lastProbe.insert_or_assign(std::string(id), ProbeEntry{ok, at});
    return ok;
}

void forgetProbe(std::string_view id)
{
    State& s = state();
    std::lock_guard lock(s.probeLock);
    if (const auto it = s.lastProbe.find(id); it != s.lastProbe.end())
        s.lastProbe.erase(it);
}

// ---- the transcription server's process ------------------------------------------------------------

fs::path interpreter()
{
    return platform::paths().home() / ".local" / "share" / "orvane" / "asr" / "bin" / "python";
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
        State& s = state();
        std::lock_guard lock(s.launchLock);
        s.launchedServer = launch->child;
    }
    Log::write("asr server launched pid=" + std::to_string(launch->child->pid()));
    schedulePoll(std::move(launch));
}

void stopLaunchedServer()
{
    State& s = state();
    std::lock_guard lock(s.launchLock);
    if (!s.launchedServer || !s.launchedServer->isRunning())
        return;
    s.launchedServer->terminate();
    Log::write("asr server stopped on quit pid=" + std::to_string(s.launchedServer->pid()));
    s.launchedServer.reset();
}

// ---- the transcription upload ----------------------------------------------------------------------

const std::vector<Attempt>& transcriptionAttempts()
{
    static const std::vector<Attempt> attempts{
        {"/v1/audio/transcriptions", true},
        {"/v1/audio/transcriptions", false},
        {"/inference", true},
        {"/inference", false},
    };
    return attempts;
}

std::string multipartBody(std::string_view boundary, std::string_view audio, const Endpoint& endpoint, bool sendModel,
                          std::string_view language, std::string_view prompt)
{
    std::string body;
    body.reserve(audio.size() + 512 + language.size() + prompt.size() + endpoint.model.size());
    auto field = [&](std::string_view name, std::string_view value) {
        body.append("--").append(boundary).append("\r\n");
        body.append("Content-Disposition: form-data; name=\"").append(name).append("\"\r\n\r\n");
        body.append(value).append("\r\n");
    };
    if (sendModel && !endpoint.model.empty())
        field("model", endpoint.model);
    if (!language.empty())
        field("language", language);
    if (!prompt.empty())
        field("prompt", prompt);
    field("response_format", "json");
    body.append("--").append(boundary).append("\r\n");
    body.append("Content-Disposition: form-data; name=\"file\"; filename=\"audio.wav\"\r\n");
    body.append("Content-Type: audio/wav\r\n\r\n");
    body.append(audio);
    body.append("\r\n--").append(boundary).append("--\r\n");
    return body;
}

void tryNext(std::string audio, const Endpoint& endpoint, const std::string& language, const std::string& prompt,
             std::vector<Attempt> attempts, std::function<void(TextResult)> completion)
{
    tryFrom(std::make_shared<const std::string>(std::move(audio)), endpoint, language, prompt, std::move(attempts), 0,
            std::nullopt, std::move(completion));
}

void attemptTranscribe(std::string audio, const std::string& path, const Endpoint& endpoint, bool sendModel,
                       const std::string& language, const std::string& prompt,
                       std::function<void(TextResult)> completion)
{
    transcribeOnce(std::make_shared<const std::string>(std::move(audio)), path, endpoint, sendModel, language, prompt,
                   [completion = std::move(completion)](TextResult result, bool) { completion(std::move(result)); });
}

// ---- the rewrite -----------------------------------------------------------------------------------

std::string_view rewriteSystemPrompt()
{
    static const std::string prompt =
        "You clean up dictated text. Return only the corrected text, no quotes, no explanation.\n"
        "Fix only: punctuation, capitalization, obvious speech-recognition slips in names or homophones, and "
        "filler words (um, uh, like, you know). Keep every other word, the speaker's order and their tone. "
        "Never add information. Never answer the text as if it were a question to you.\n"
        "/no_think";
    return prompt;
}

std::string rewriteBody(std::string_view text, const Endpoint& endpoint, bool sendModel)
{
    const std::size_t length = platform::Text::length(text);
    nlohmann::json body = {
        {"temperature", 0},
        {"max_tokens", length <= 127 ? std::size_t{64} : length / 2},
        {"messages", nlohmann::json::array({{{"role", "system"}, {"content", std::string(rewriteSystemPrompt())}},
                                            {{"role", "user"}, {"content", platform::Text::repairUtf8(text)}}})},
    };
    if (sendModel && !endpoint.model.empty())
        body["model"] = endpoint.model;
    // Written as the platform's JSON writer writes it: "/" escaped (in JSON text it occurs only in strings).
    std::string json = body.dump();
    std::string escaped;
    escaped.reserve(json.size() + 8);
    for (char c : json) {
        if (c == '/')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

void rewrite(const std::string& text, const Endpoint& endpoint, double timeout,
             std::function<void(TextResult)> completion)
{
    attemptRewrite(text, endpoint, timeout, false,
                   [text, endpoint, timeout, completion = std::move(completion)](TextResult result) mutable {
                       // A server that is not ours or not there would fail the second attempt the same way.
                       if (result || result.error().kind == ServerError::Kind::notRunning) {
                           completion(std::move(result));
                           return;
                       }
                       attemptRewrite(text, endpoint, timeout, true, std::move(completion));
                   });
}

void attemptRewrite(const std::string& text, const Endpoint& endpoint, double timeout, bool sendModel,
                    std::function<void(TextResult)> completion)
{
    const int port = portOf(endpoint);
    if (!listenerIsOurs(port)) {
        completion(failure(ServerError::notRunning()));
        return;
    }
    platform::HttpRequest request;
    request.method = "POST";
    request.url = baseURL(port) + "/v1/chat/completions";
    request.headers = {{"Content-Type", "application/json"}};
    request.body = rewriteBody(text, endpoint, sendModel);
    request.timeoutSeconds = timeout;
    platform::http().sendAsync(std::move(request),
                               [text, completion = std::move(completion)](platform::HttpResult result) {
                                   if (!result) {
                                       completion(failure(ServerError::transport(result.error())));
                                       return;
                                   }
                                   completion(rewriteResult(text, result.value()));
                               });
}

std::string parseRewrite(std::string_view reply, std::string_view original)
{
    std::string text = platform::Text::trim(reply);
    for (std::string_view label : {"Corrected text:", "Corrected:", "Output:", "Text:"}) {
        if (startsWithIgnoringCase(text, label))
            text = platform::Text::trim(dropPrefix(text, platform::Text::length(label)));
    }
    if (text.size() >= 2) {
        const auto characters = platform::Text::characters(text);
        const bool quoted = characters.size() >= 2 && characters.front() == characters.back() &&
                            (characters.front() == "\"" || characters.front() == "'");
        if (quoted)
            text = platform::Text::trim(text.substr(1, text.size() - 2));
    }
    const std::size_t originalLength = platform::Text::length(original);
    const double ratio = originalLength == 0
                             ? 1.0
                             : static_cast<double>(platform::Text::length(text)) / static_cast<double>(originalLength);
    if (!text.empty() && ratio > 0.5 && ratio < 2.0)
        return text;
    return std::string(original);
}

} // namespace orvane::LocalServer
