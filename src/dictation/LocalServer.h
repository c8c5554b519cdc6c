#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Result.h"

namespace orvane {

// The two local servers on 127.0.0.1: the transcription server (port 8020) and the rewrite server (8021).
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
const Endpoint& rewrite();
// The endpoint with that id; nothing for any other id.
std::optional<Endpoint> endpoint(std::string_view id);

// The error of the local-server clients; its description is what the user is shown.
struct ServerError {
    int code = -1; // the HTTP status, or -1 for a reply that is not an HTTP response
    static ServerError badResponse(int code) { return ServerError{code}; }
    std::string description() const;
};

// One upload attempt: the path and whether the form names the model.
struct Attempt {
    std::string path;
    bool sendModel = false;
};
const std::vector<Attempt>& transcriptionAttempts();

// Whether the server answers, from a probe at most maxAge seconds old.
bool isRunning(std::string_view id, double maxAge);
// Whether the transcription server's interpreter is installed.
bool isServerInstalled();
// Starts the transcription server; the completion tells whether it answers within the time-out and may
// run on another thread.
void startServer(double timeout, const std::string& model, std::function<void(bool)> completion);
// Uploads a recording through the attempts in order until one yields text; the completion may run on a
// network thread.
void tryNext(std::string audio, const Endpoint& endpoint, const std::string& language, const std::string& prompt,
             std::vector<Attempt> attempts, std::function<void(Result<std::string, ServerError>)> completion);

} // namespace LocalServer

} // namespace orvane
