#include "dictation/LocalServer.h"

namespace orvane::LocalServer {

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
    for (const Endpoint* e : {&transcription(), &rewriteEndpoint()})
        if (e->id == id)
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

// The launcher, the probe and the upload protocol are not built yet: until they are, no local server
// counts as running or installed, and an upload fails as every attempt would.
const std::vector<Attempt>& transcriptionAttempts()
{
    static const std::vector<Attempt> attempts;
    return attempts;
}

bool isRunning(std::string_view, double)
{
    return false;
}

bool isServerInstalled()
{
    return false;
}

void startServer(double, const std::string&, std::function<void(bool)> completion)
{
    completion(false);
}

void tryNext(std::string, const Endpoint&, const std::string&, const std::string&, std::vector<Attempt>,
             std::function<void(Result<std::string, ServerError>)> completion)
{
    completion(Result<std::string, ServerError>::failure(ServerError::badResponse(404)));
}

} // namespace orvane::LocalServer
