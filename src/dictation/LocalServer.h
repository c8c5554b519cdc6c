#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Http.h"
#include "platform/Process.h"
#include "platform/Result.h"

namespace orvane {

// The two local servers on 127.0.0.1: the transcription server (port 8020) and the rewrite server (8021).
// A server is only ever reached by the IP literal, without a proxy, and only when its listening socket
// belongs to this user.
namespace LocalServer {

struct Endpoint {
    std::string id; // the engine id under which the preferences name this server
    int port = 0;
    std::string model;
    std::string startCommand;

    bool operator==(const Endpoint&) const = default;
};

// "server-transcription" on 8020 and "server-rewrite" on 8021.
const Endpoint& transcription();
const Endpoint& rewriteEndpoint();
// The endpoint with that id; nothing for any other id.
std::optional<Endpoint> endpoint(std::string_view id);
// "http://127.0.0.1:<port>" on the port the endpoint is reached on (its fixed one unless a test moved it):
// where the clients of the server's other interfaces (model install) send their requests.
std::string baseURL(const Endpoint& endpoint);

// The error of the local-server clients; its description is what the user is shown.
struct ServerError {
    enum class Kind { badResponse, notRunning, emptyText, transport };
    Kind kind = Kind::badResponse;
    int code = -1;       // badResponse: the HTTP status, or -1 for a reply that is not an HTTP response
    std::string message; // transport: the transport error's description

    static ServerError badResponse(int code) { return ServerError{Kind::badResponse, code, {}}; }
    static ServerError notRunning() { return ServerError{Kind::notRunning, -1, {}}; }
    static ServerError emptyText() { return ServerError{Kind::emptyText, -1, {}}; }
    static ServerError transport(const platform::HttpError& error)
    {
        return ServerError{Kind::transport, -1, error.description()};
    }
    std::string description() const;
};

// Whether the socket listening on 127.0.0.1:port belongs to this user. Anything else counts as a server
// that is not running; when something does listen there, a log line says why it is not used. Every
// request to a local server asks this first. Blocks briefly; any thread.
bool listenerIsOurs(int port);

// Whether the server answers GET /v1/models with a 2xx within 0.8 s; blocks. Any thread.
bool probe(const Endpoint& endpoint);
// Whether the server answers, from a probe younger than maxAge seconds or a fresh one. Any thread.
bool isRunning(std::string_view id, double maxAge);
// Drops the cached probe of that id, so that the next isRunning probes.
void forgetProbe(std::string_view id);

// The interpreter that tools/setup-asr.sh prepares: "Orvane/asr/bin/python" in the application-support
// folder, or, while there is none, the one an earlier setup made at ~/.local/share/orvane/asr/bin/python.
std::filesystem::path interpreter();
// "asr-server.py" in the application's resources folder; nothing when there is no resources folder.
std::optional<std::filesystem::path> serverScript();
// The interpreter is an executable file and there is a resources folder.
bool isServerInstalled();
// Makes sure the transcription server answers, launching it when needed. The completion runs exactly once:
// on the caller's thread when the outcome is known at once, else later, possibly on another thread.
// Main thread.
void startServer(double timeout, const std::string& model, std::function<void(bool)> completion);
// Stops the server process this process launched, when it still runs, logging "asr server stopped on
// quit pid=<pid>". Main thread.
void stopLaunchedServer();
// The same for another reason, which the log line names instead of "on quit"; gives the process that was
// sent the signal (nullptr when none ran), whose end the caller may wait for. Main thread.
std::shared_ptr<platform::ChildProcess> stopLaunchedServerFor(std::string_view reason);
// Waits up to `timeout` seconds for the process to end; true when it has (or there is none). Blocks, so
// never on the main thread.
bool waitForExit(const std::shared_ptr<platform::ChildProcess>& process, double timeout);

// One upload attempt: the path and whether the form names the model.
struct Attempt {
    std::string path;
    bool sendModel = false;
};
const std::vector<Attempt>& transcriptionAttempts();
using TextResult = Result<std::string, ServerError>;
// The multipart form of one attempt, byte for byte.
std::string multipartBody(std::string_view boundary, std::string_view audio, const Endpoint& endpoint, bool sendModel,
                          std::string_view language, std::string_view prompt);
// Uploads a recording through the attempts in order until one yields text; the completion receives the
// text or the last attempt's error, exactly once, possibly on another thread.
void tryNext(std::string audio, const Endpoint& endpoint, const std::string& language, const std::string& prompt,
             std::vector<Attempt> attempts, std::function<void(TextResult)> completion);
void attemptTranscribe(std::string audio, const std::string& path, const Endpoint& endpoint, bool sendModel,
                       const std::string& language, const std::string& prompt,
                       std::function<void(TextResult)> completion);

// The rewrite by the local language model.
std::string_view rewriteSystemPrompt();
// The chat-completions request body of one attempt (JSON text).
std::string rewriteBody(std::string_view text, const Endpoint& endpoint, bool sendModel);
// Told why a reply the server gave was not taken as the rewrite (the text is then handed back unchanged):
// the log line's text, "rewrite rejected <reply>/<text> chars: <reply's start>".
using RejectionHandler = std::function<void(const std::string& reason)>;
// One attempt without the model member and, after any failure, one with it. The completion runs exactly
// once, possibly on another thread; `rejected`, when given, runs before it on the same thread.
void rewrite(const std::string& text, const Endpoint& endpoint, double timeout,
             std::function<void(TextResult)> completion, RejectionHandler rejected = {});
void attemptRewrite(const std::string& text, const Endpoint& endpoint, double timeout, bool sendModel,
                    std::function<void(TextResult)> completion, RejectionHandler rejected = {});
// The reply without labels and enclosing quotes, or the original when the reply is not acceptable.
std::string parseRewrite(std::string_view reply, std::string_view original);

// Tests run their servers on ports of their own: the port that an endpoint id is reached on instead of
// its fixed one; nothing restores the fixed port.
void setPortForTesting(std::string_view id, std::optional<int> port);

} // namespace LocalServer

} // namespace orvane
