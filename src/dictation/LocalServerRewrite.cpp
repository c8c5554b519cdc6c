// The rewrite client: the chat-completions request to the local language model and the reading of its reply.
#include "dictation/LocalServer.h"

#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

#include "dictation/LocalServerInternal.h"
#include "foundations/Log.h"
#include "platform/Platform.h"
#include "platform/Text.h"

namespace orvane::LocalServer {

using namespace internal;

namespace {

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

TextResult rewriteResult(const std::string& text, const platform::HttpResponse& response,
                         const RejectionHandler& rejected)
{
    if (!isSuccess(response.status) || response.body.empty())
        return failure(ServerError::badResponse(reportedStatus(response.status)));
    const auto content = replyContent(response.body);
    if (!content || platform::Text::trim(*content).empty())
        return failure(ServerError::emptyText());
    std::string result = parseRewrite(*content, text);
    if (result == text && platform::Text::trim(*content) != text) {
        const std::string reason = "rewrite rejected " + std::to_string(platform::Text::length(*content)) + "/" +
                                   std::to_string(platform::Text::length(text)) +
                                   " chars: " + oneLine(platform::Text::prefix(*content, 140));
        Log::write(reason);
        if (rejected)
            rejected(reason);
    }
    return result;
}

} // namespace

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
             std::function<void(TextResult)> completion, RejectionHandler rejected)
{
    attemptRewrite(
        text, endpoint, timeout, false,
        [text, endpoint, timeout, completion = std::move(completion), rejected](TextResult result) mutable {
            // A server that is not ours or not there would fail the second attempt the same way.
            if (result || result.error().kind == ServerError::Kind::notRunning) {
                completion(std::move(result));
                return;
            }
            attemptRewrite(text, endpoint, timeout, true, std::move(completion), std::move(rejected));
        },
        rejected);
}

void attemptRewrite(const std::string& text, const Endpoint& endpoint, double timeout, bool sendModel,
                    std::function<void(TextResult)> completion, RejectionHandler rejected)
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
    platform::http().sendAsync(std::move(request), [text, completion = std::move(completion),
                                                    rejected = std::move(rejected)](platform::HttpResult result) {
        if (!result) {
            completion(failure(ServerError::transport(result.error())));
            return;
        }
        completion(rewriteResult(text, result.value(), rejected));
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
