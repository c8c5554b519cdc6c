#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "foundations/CaseNames.h"
#include "platform/Result.h"

namespace orvane {

// The kinds of feedback, in the order the form shows them, stored by case name.
enum class FeedbackKind { bug, idea, praise };
template <> inline constexpr std::array<std::string_view, 3> caseNames<FeedbackKind> = {"bug", "idea", "praise"};

// What the user entered in the feedback form, as typed. The form sets the starting values.
struct FeedbackDraft {
    FeedbackKind kind = FeedbackKind::bug;
    std::string message;
    std::string email; // empty when none
    bool includeLogs = false;
    bool includeTranscript = false;
    bool includeSystemInfo = false;
};

// The report as posted and as kept in the outbox. Absent optional fields are left out of its JSON (no
// key, never null). JSON keys: "schema", "id", "created_at", "app_version", "build", "os_version",
// "architecture", "install_id", "kind", "message", "email", "logs", "transcript".
struct FeedbackPayload {
    std::string schema;
    std::string id;
    std::string createdAt;
    std::optional<std::string> appVersion;
    std::optional<std::string> build;
    std::optional<std::string> osVersion;
    std::optional<std::string> architecture;
    std::string installID;
    std::string kind;
    std::string message;
    std::optional<std::string> email;
    std::optional<std::string> logs;
    std::optional<std::string> transcript;

    bool operator==(const FeedbackPayload&) const = default;

    // Reads a report from its JSON text. The six required keys ("schema", "id", "kind", "message",
    // "created_at", "install_id") must hold strings; an optional key may be missing or null (absent) and
    // must otherwise hold a string; other keys are ignored; "kind" may be any string. The error names
    // what is wrong.
    static Result<FeedbackPayload, std::string> decode(std::string_view json);

    // Compact JSON with sorted keys and "/" written as "\/": the form of an outbox file.
    std::string compactJSON() const;
    // Pretty-printed JSON with sorted keys and "/" left as it is: the request body and the preview.
    std::string prettyJSON() const;
};

} // namespace orvane
