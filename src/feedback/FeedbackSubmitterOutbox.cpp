// Posting reports to the feedback service, with one fallback after a transport error, and the outbox.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <system_error>

#include "feedback/FeedbackSubmitter.h"
#include "foundations/Log.h"
#include "foundations/Prefs.h"
#include "platform/Platform.h"

#ifndef ORVANE_FEEDBACK_ENDPOINT
#error "ORVANE_FEEDBACK_ENDPOINT must name the primary feedback endpoint"
#endif
#ifndef ORVANE_FEEDBACK_FALLBACK_ENDPOINT
#error "ORVANE_FEEDBACK_FALLBACK_ENDPOINT must name the fallback feedback endpoint"
#endif

namespace fs = std::filesystem;

namespace orvane::FeedbackSubmitter {

namespace {

constexpr double kTimeoutSeconds = 20.0;

using Completion = std::function<void(SubmitResult)>;

std::optional<Endpoints>& replacedEndpoints()
{
    static std::optional<Endpoints> endpoints;
    return endpoints;
}

Endpoints currentEndpoints()
{
    const auto& replaced = replacedEndpoints();
    return replaced ? *replaced : builtInEndpoints();
}

// The parts of an absolute http(s) URL that the endpoint rules look at.
struct WebAddress {
    std::string scheme; // lower case
    std::string host;   // without brackets and port
};

// Reads "scheme://[userinfo@]host[:port][/path...]". Nothing for anything else: no scheme, no host, a
// port that is not a number, white space or control characters anywhere.
std::optional<WebAddress> parseWebAddress(std::string_view url)
{
    for (const char c : url)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F)
            return std::nullopt;
    const auto schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos || schemeEnd == 0)
        return std::nullopt;
    WebAddress address;
    for (const char c : url.substr(0, schemeEnd)) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
                        c == '-' || c == '.';
        if (!ok)
            return std::nullopt;
        address.scheme += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    std::string_view authority = url.substr(schemeEnd + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const auto at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    std::string_view host = authority;
    std::string_view port;
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        host = authority.substr(1, close - 1);
        const std::string_view rest = authority.substr(close + 1);
        if (!rest.empty() && !rest.starts_with(':'))
            return std::nullopt;
        port = rest.empty() ? rest : rest.substr(1);
    } else if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    for (const char c : port)
        if (c < '0' || c > '9')
            return std::nullopt;
    if (host.empty())
        return std::nullopt;
    address.host = std::string(host);
    return address;
}

bool isUsableEndpoint(std::string_view url)
{
    const auto address = parseWebAddress(url);
    return address &&
           (address->scheme == "https" || (address->scheme == "http" && platform::isLoopbackHost(address->host)));
}

std::string hostOf(std::string_view url)
{
    const auto address = parseWebAddress(url);
    return address ? address->host : "?";
}

std::optional<fs::path> outboxFile(std::string_view id)
{
    if (!isUUIDShaped(id))
        return std::nullopt;
    return outbox() / (std::string(id) + ".json");
}

// The outbox form of a report, written over any earlier copy: a temporary file beside it, renamed.
bool keep(const fs::path& file, const FeedbackPayload& payload)
{
    return platform::replaceFileAtomically(file, payload.compactJSON());
}

void discard(const fs::path& file)
{
    std::error_code ignored;
    fs::remove(file, ignored);
}

// A kept report is a few kilobytes (the log tail it carries is at most 64,000 bytes).
constexpr std::size_t kMaxReportBytes = 4 * 1024 * 1024;
// A temporary file of an atomic write older than this was left by a write that never finished.
constexpr double kStaleTemporarySeconds = 60.0;

// "<UUID>.json.XXXXXX": the temporary file of a report's atomic write.
bool isTemporaryName(const std::string& name)
{
    constexpr std::size_t kSuffix = std::char_traits<char>::length(".json.XXXXXX");
    return name.size() == 36 + kSuffix && isUUIDShaped(std::string_view(name).substr(0, 36)) &&
           std::string_view(name).substr(36, 6) == ".json.";
}

// Removes the temporary file of a write that was interrupted (a crash, a full disk) once it is older
// than a minute, so that a write still under way is left alone. Regular files only.
void removeIfStale(const fs::path& file)
{
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return;
    const auto modified =
        std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
    const double age = std::chrono::duration<double>(platform::clock().wallNow() - modified).count();
    if (age > kStaleTemporarySeconds)
        discard(file);
}

// The outcome of an HTTP answer: only 200...299 counts as accepted; no status at all is -1.
SubmitResult answered(int httpStatus, const std::string& id)
{
    const int status = httpStatus > 0 ? httpStatus : -1;
    if (status >= 200 && status <= 299)
        return id;
    SubmitError error;
    error.cause.emplace<FeedbackError>(FeedbackError::rejected(status));
    return SubmitResult::failure(std::move(error));
}

// One attempt. The answer arrives on the main loop: a transport error on the first attempt leads to the
// one attempt on the fallback endpoint; any HTTP answer is final.
void send(std::shared_ptr<const FeedbackPayload> payload, std::string url, bool isRetry, Completion completion)
{
    platform::HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.headers = {{"Content-Type", "application/json"}};
    request.body = encoded(*payload);
    request.timeoutSeconds = kTimeoutSeconds;
    platform::http().sendAsync(
        std::move(request), [payload, url = std::move(url), isRetry,
                             completion = std::move(completion)](platform::HttpResult result) mutable {
            if (!result) {
                if (!isRetry) {
                    Log::write("feedback: " + hostOf(url) + " failed (" + result.error().description() +
                               "); retrying the fallback host");
                    send(std::move(payload), currentEndpoints().fallback, true, std::move(completion));
                    return;
                }
                completion(SubmitResult::failure(SubmitError{result.error()}));
                return;
            }
            completion(answered(result.value().status, payload->id));
        });
}

// The first attempt, at endpoint().
void send(std::shared_ptr<const FeedbackPayload> payload, Completion completion)
{
    send(std::move(payload), endpoint(), false, std::move(completion));
}

} // namespace

std::string FeedbackError::description() const
{
    return "The server refused the report (HTTP " + std::to_string(status) + ").";
}

std::string SubmitError::description() const
{
    return std::visit([](const auto& error) { return error.description(); }, cause);
}

Endpoints builtInEndpoints()
{
    return {ORVANE_FEEDBACK_ENDPOINT, ORVANE_FEEDBACK_FALLBACK_ENDPOINT};
}

void setEndpoints(std::optional<Endpoints> endpoints)
{
    replacedEndpoints() = std::move(endpoints);
}

std::string endpoint()
{
    const auto setting = Prefs::feedbackEndpoint();
    if (!setting)
        return currentEndpoints().primary;
    if (isUsableEndpoint(*setting))
        return *setting;
    // The value itself is not logged: a URL may carry credentials.
    Log::write("feedback: the feedbackEndpoint setting is not an https URL with a host; using the built-in "
               "endpoint");
    return currentEndpoints().primary;
}

fs::path outbox()
{
    fs::path folder = platform::paths().applicationSupport() / "Orvane" / "outbox";
    platform::makePrivateDirectories(folder);
    return folder;
}

void submit(FeedbackPayload payload, std::function<void(SubmitResult)> completion)
{
    auto report = std::make_shared<const FeedbackPayload>(std::move(payload));
    const std::optional<fs::path> file = outboxFile(report->id);
    bool kept = false;
    if (file)
        kept = keep(*file, *report);
    else
        Log::write("feedback: the report id is not a UUID; the report is not kept in the outbox");
    send(report, [report, file, kept, completion = std::move(completion)](SubmitResult result) {
        if (file) {
            if (result)
                discard(*file);
            else if (!kept)
                keep(*file, *report); // a second chance for a write that failed before the post
        }
        if (completion)
            completion(std::move(result));
    });
}

void flushOutbox()
{
    std::error_code error;
    fs::directory_iterator entries(outbox(), error);
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        const fs::path file = entries->path();
        const std::string id = file.stem().string();
        if (isTemporaryName(file.filename().string())) {
            removeIfStale(file);
            continue;
        }
        if (file.extension() != ".json" || !isUUIDShaped(id))
            continue;
        std::error_code statError;
        if (!fs::is_regular_file(fs::symlink_status(file, statError)))
            continue; // never a link, a folder or anything else
        const auto bytes = platform::readRegularFile(file, kMaxReportBytes);
        if (!bytes)
            continue; // kept for the next launch
        auto decoded = FeedbackPayload::decode(bytes.value());
        if (!decoded) {
            Log::write("feedback report " + id + " discarded: " + decoded.error());
            discard(file);
            continue;
        }
        send(std::make_shared<const FeedbackPayload>(std::move(decoded).value()), [file](SubmitResult result) {
            if (result)
                discard(file);
        });
    }
}

} // namespace orvane::FeedbackSubmitter
