#include "models/ModelInstall.h"

#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include <nlohmann/json.hpp>

#include "dictation/LocalServer.h"
#include "foundations/Records.h"
#include "platform/Platform.h"

namespace orvane::ModelInstall {

namespace {

using nlohmann::json;

// How long a call waits beyond its request's own time-out before it gives up on the reply.
constexpr double graceSeconds = 0.5;
// Beyond this a wait has no deadline (a time-out of infinity, or one too long for the clock's range).
constexpr double longestDeadline = 1e9;

// The hand-over between a call and the thread that runs its request. Both own it; the call reads the value
// only when the thread finished before the wait ended, and once the call has given up the thread writes
// nothing.
template <class T> struct Slot {
    std::mutex mutex;
    std::condition_variable finishedSignal;
    bool finished = false;
    bool abandoned = false;
    std::optional<Result<T, std::string>> value;
};

// A reply body read as what was asked for, or why it is not that.
template <class T> using Reader = Result<T, std::string> (*)(const std::string& body);

std::string secondsText(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

// Why an exchange within `timeout` brought no body: "no answer within 10 s", "no answer (Empty reply from
// server)", "the reply is not HTTP (...)", "the reply is larger than 1048576 bytes".
std::string failureOf(const platform::HttpError& error, double timeout)
{
    if (error.kind == platform::HttpError::Kind::timedOut)
        return "no answer within " + secondsText(timeout) + " s";
    if (error.message == "reply too large")
        return "the reply is larger than " + std::to_string(platform::kMaxReplyBytes) + " bytes";
    if (error.message.starts_with("the reply is "))
        return error.message;
    std::string said = error.description();
    if (said.ends_with('.'))
        said.pop_back();
    return "no answer (" + said + ")";
}

// Whether the server at "http://127.0.0.1:PORT..." may be asked: its listener belongs to this user, as for
// every request to a local server (another user's listener would choose the engine, or hear what model
// to install). Any other address is no local server and is not asked either.
bool isOurs(std::string_view url)
{
    constexpr std::string_view prefix = "http://127.0.0.1:";
    if (!url.starts_with(prefix))
        return false;
    url.remove_prefix(prefix.size());
    int port = 0;
    const auto [end, error] = std::from_chars(url.data(), url.data() + url.size(), port);
    if (error != std::errc() || end == url.data() || (end != url.data() + url.size() && *end != '/'))
        return false;
    return LocalServer::listenerIsOurs(port);
}

// Runs the request on a thread of its own and waits for its reading of the reply body for at most
// `timeout` plus the grace period. A transport failure reads as nothing, with its reason.
template <class T> Result<T, std::string> exchange(platform::HttpRequest request, double timeout, Reader<T> read)
{
    using R = Result<T, std::string>;
    platform::http(); // a missing service stops here, on the caller's thread
    if (!isOurs(request.url))
        return R::failure("no answer: no server of this user's listens on its port");
    std::shared_ptr<platform::Http> http = platform::services().http;
    auto slot = std::make_shared<Slot<T>>();
    try {
        std::thread([slot, http = std::move(http), request = std::move(request), read] {
            const platform::HttpResult result = http->send(request);
            R value =
                result ? read(result.value().body) : R::failure(failureOf(result.error(), request.timeoutSeconds));
            std::lock_guard lock(slot->mutex);
            if (slot->abandoned)
                return;
            slot->value = std::move(value);
            slot->finished = true;
            slot->finishedSignal.notify_one();
        }).detach();
    } catch (const std::system_error&) {
        return R::failure("the request could not be started");
    }

    double limit = timeout + graceSeconds;
    if (std::isnan(limit))
        limit = graceSeconds;
    std::unique_lock lock(slot->mutex);
    auto finished = [&slot] { return slot->finished; };
    if (limit > longestDeadline)
        slot->finishedSignal.wait(lock, finished);
    else if (limit > 0)
        slot->finishedSignal.wait_for(lock, std::chrono::duration<double>(limit), finished);
    if (!slot->finished) {
        slot->abandoned = true;
        return R::failure("no answer within " + secondsText(timeout) + " s");
    }
    return std::move(*slot->value);
}

platform::HttpRequest makeRequest(std::string method, std::string url, double timeout)
{
    platform::HttpRequest request;
    request.method = std::move(method);
    request.url = std::move(url);
    request.timeoutSeconds = timeout;
    return request;
}

Result<std::string, std::string> readServedModel(const std::string& body)
{
    using R = Result<std::string, std::string>;
    const json reply = json::parse(body, nullptr, false);
    if (reply.is_discarded())
        return R::failure("the reply is not JSON");
    const auto notAModel = R::failure("the reply names no model");
    if (!reply.is_object())
        return notAModel;
    const auto data = reply.find("data");
    if (data == reply.end() || !data->is_array() || data->empty())
        return notAModel;
    for (const json& entry : *data)
        if (!entry.is_object()) // "data" must be a list of objects, not merely start with one
            return notAModel;
    const json& first = data->front();
    const auto id = first.find("id");
    if (id == first.end() || !id->is_string())
        return notAModel;
    return id->get<std::string>();
}

// A member read as a number and cut toward zero to 64 bits. A member that is missing, not a number (a
// boolean, a string, null), or beyond the 64-bit range reads as 0. (A literal beyond the range of a
// double, such as 1e400, already makes the reply unreadable as JSON.)
std::int64_t integerOrZero(const json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end())
        return 0;
    if (it->is_number_unsigned()) {
        const auto value = it->get<std::uint64_t>();
        return value <= static_cast<std::uint64_t>(INT64_MAX) ? static_cast<std::int64_t>(value) : 0;
    }
    if (it->is_number_integer())
        return it->get<std::int64_t>();
    if (it->is_number_float()) {
        const double value = it->get<double>();
        constexpr double limit = 9223372036854775808.0; // 2^63
        return value >= -limit && value < limit ? static_cast<std::int64_t>(value) : 0;
    }
    return 0;
}

Result<InstallState, std::string> readInstallState(const std::string& body)
{
    using R = Result<InstallState, std::string>;
    const json reply = json::parse(body, nullptr, false);
    if (reply.is_discarded())
        return R::failure("the reply is not JSON");
    const auto notAState = R::failure("the reply is not an install state");
    if (!reply.is_object())
        return notAState;
    const auto state = reply.find("state");
    if (state == reply.end() || !state->is_string())
        return notAState;
    const auto phase = caseNamed<InstallState::Phase>(state->get_ref<const std::string&>());
    if (!phase)
        return notAState;
    InstallState result;
    result.phase = *phase;
    result.bytes = integerOrZero(reply, "bytes");
    result.total = integerOrZero(reply, "total");
    if (const auto error = reply.find("error"); error != reply.end() && error->is_string())
        result.error = error->get<std::string>();
    return result;
}

// Percent-encodes a query value, keeping what a query may hold as it is: letters, digits and
// "-._~!$&'()*+,;=:@/?". Every other byte (space, "#", "%", "[", "]", non-ASCII UTF-8) becomes %XX.
std::string queryEncoded(std::string_view value)
{
    static constexpr std::string_view kept = "-._~!$&'()*+,;=:@/?";
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        const bool alphanumeric =
            (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9');
        if (alphanumeric || kept.find(c) != std::string_view::npos) {
            out += c;
        } else {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0x0F];
        }
    }
    return out;
}

// The body {"model": id} as the platform's JSON writer gives it; empty when the identifier cannot be
// written as JSON (it is not valid UTF-8).
std::string installBody(const std::string& model)
{
    const json body = {{"model", model}};
    try {
        (void)body.dump(); // strict: throws on invalid UTF-8
    } catch (const json::exception&) {
        return {};
    }
    return jsonText(body);
}

} // namespace

std::optional<std::string> servedModel(double timeout, std::string_view baseURL)
{
    auto served = exchange<std::string>(makeRequest("GET", std::string(baseURL) + "/v1/models", timeout), timeout,
                                        &readServedModel);
    if (!served)
        return std::nullopt;
    return std::move(served).value();
}

Result<InstallState, std::string> request(const std::string& model, const std::string& method, double timeout,
                                          std::string_view baseURL)
{
    const bool isGet = method == "GET";
    const std::string path = isGet ? "/v1/install?model=" + queryEncoded(model) : std::string("/v1/install");
    platform::HttpRequest request = makeRequest(method, std::string(baseURL) + path, timeout);
    if (!isGet) {
        request.headers.emplace_back("Content-Type", "application/json");
        request.body = installBody(model);
    }
    return exchange<InstallState>(std::move(request), timeout, &readInstallState);
}

} // namespace orvane::ModelInstall
