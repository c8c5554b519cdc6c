#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "feedback/FeedbackPayload.h"
#include "platform/Http.h"
#include "platform/Result.h"

namespace orvane {

// Builds feedback reports, posts them to the feedback web service and keeps the undelivered ones in the
// outbox folder "Orvane/outbox" under the application-support folder, one file "<id>.json" per report.
//
// A report is written to the outbox before it is sent and its file is deleted once the service accepts
// it, so a report is never lost, also when the process ends half-way; flushOutbox() at the next launch
// sends what is left. Every function runs on the main thread; completions run on the main loop, always in
// a later turn than the call.
namespace FeedbackSubmitter {

// The per-installation identifier under the preference "installID": a new random UUID (upper-case
// canonical text) stored on first use; a stored value is returned unchanged, even when empty.
std::string installID();

// The report of a draft. System information (application version, build, operating-system version,
// architecture), the end of the text log (64,000 bytes) and the most recent dictation are attached as
// the draft's switches say. id and createdAt are used unchanged. Never fails. Reads the log tail
// synchronously on the log queue, so it must not be called on that queue.
FeedbackPayload payload(const FeedbackDraft& draft, std::string_view id, std::string_view createdAt);

// The request body: the payload's pretty-printed JSON text with sorted keys and "/" unescaped.
std::string encoded(const FeedbackPayload& payload);

// encoded(payload(draft, id, createdAt)) as text: exactly what would be posted.
std::string preview(const FeedbackDraft& draft, std::string_view id, std::string_view createdAt);

// The service answered with a status outside 200...299; -1 when the answer carried no HTTP status.
struct FeedbackError {
    enum class Kind { rejected };
    Kind kind = Kind::rejected;
    int status = -1;

    static FeedbackError rejected(int status) { return FeedbackError{Kind::rejected, status}; }
    // "The server refused the report (HTTP <status>)."
    std::string description() const;
};

// Why a submission failed: the transport error of the last attempt, or the service's refusal.
struct SubmitError {
    std::variant<platform::HttpError, FeedbackError> cause;
    // The user-visible text of the cause.
    std::string description() const;
};

// Success carries the report's "id".
using SubmitResult = Result<std::string, SubmitError>;

// The endpoints of the feedback service: both HTTPS URLs with the path "/v1/feedback", on different
// hosts. The built-in ones are build settings (ORVANE_FEEDBACK_ENDPOINT, ORVANE_FEEDBACK_FALLBACK_ENDPOINT).
struct Endpoints {
    std::string primary;
    std::string fallback;
};
Endpoints builtInEndpoints();
// Replaces the built-in endpoints for the rest of the process, or restores them with nullopt. Tests point
// them at servers on 127.0.0.1.
void setEndpoints(std::optional<Endpoints> endpoints);

// The URL of a first attempt: the preference "feedbackEndpoint" when it is an absolute https URL with a
// host (http only for a loopback host), else the primary endpoint; a setting that is present but not
// usable is ignored with a log line.
std::string endpoint();

// The outbox folder; created (0700, with its parents) when missing, a failure being ignored.
std::filesystem::path outbox();

// Keeps the report in the outbox, posts it (after a transport error once more, to the fallback
// endpoint; an HTTP refusal is final) and deletes its outbox file when the service accepted it. Returns at
// once; completion runs on the main loop with the report's id or the error. Only a report whose id is
// UUID-shaped can be kept in the outbox: another one is still posted, but not kept.
void submit(FeedbackPayload payload, std::function<void(SubmitResult)> completion);

// Starts re-sending every report in the outbox: each regular file named "<UUID>.json" is read, decoded
// and posted; its file is deleted when the service accepts the report and kept when the post fails. A
// file that cannot be read is kept for the next launch; one that does not decode as a report is deleted
// with the log line "feedback report <id> discarded: <reason>". The temporary file of a write that was
// interrupted ("<UUID>.json.XXXXXX") is deleted once it is older than a minute. Anything else in the
// folder is left alone. Called once, at launch.
void flushOutbox();

// True for the 36-character 8-4-4-4-12 form of hexadecimal digits (either case) joined by "-".
bool isUUIDShaped(std::string_view text);

} // namespace FeedbackSubmitter

} // namespace orvane
