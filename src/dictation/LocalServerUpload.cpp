// The transcription upload: the multipart form of a recording and the attempts over the server's paths.
#include "dictation/LocalServer.h"

#include <memory>
#include <utility>

#include <nlohmann/json.hpp>

#include "dictation/LocalServerInternal.h"
#include "foundations/Log.h"
#include "platform/Platform.h"
#include "platform/Text.h"
#include "platform/Uuid.h"

namespace orvane::LocalServer {

using namespace internal;

namespace {

constexpr double kUploadTimeout = 60.0;

// One attempt's outcome, and whether the server is down (then no later attempt can do better).
using AttemptDone = std::function<void(TextResult, bool serverDown)>;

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

} // namespace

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

} // namespace orvane::LocalServer
