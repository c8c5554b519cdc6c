#include "feedback/FeedbackPayload.h"

#include <nlohmann/json.hpp>

#include "foundations/Records.h"

namespace orvane {

namespace {

using json = nlohmann::json;

// The fields with their JSON keys, in the order in which keys are written and read.
struct Field {
    const char* key;
    bool required;
    std::string FeedbackPayload::*text;                    // required fields
    std::optional<std::string> FeedbackPayload::*optional; // optional fields
};
constexpr Field kFields[] = {
    {"schema", true, &FeedbackPayload::schema, nullptr},
    {"id", true, &FeedbackPayload::id, nullptr},
    {"kind", true, &FeedbackPayload::kind, nullptr},
    {"message", true, &FeedbackPayload::message, nullptr},
    {"email", false, nullptr, &FeedbackPayload::email},
    {"logs", false, nullptr, &FeedbackPayload::logs},
    {"transcript", false, nullptr, &FeedbackPayload::transcript},
    {"architecture", false, nullptr, &FeedbackPayload::architecture},
    {"created_at", true, &FeedbackPayload::createdAt, nullptr},
    {"app_version", false, nullptr, &FeedbackPayload::appVersion},
    {"build", false, nullptr, &FeedbackPayload::build},
    {"os_version", false, nullptr, &FeedbackPayload::osVersion},
    {"install_id", true, &FeedbackPayload::installID, nullptr},
};

// nlohmann's objects keep their keys sorted, which is the order both JSON forms write them in.
json toJSON(const FeedbackPayload& payload)
{
    json object = json::object();
    for (const Field& field : kFields) {
        if (field.required)
            object[field.key] = payload.*field.text;
        else if (const auto& value = payload.*field.optional)
            object[field.key] = *value;
    }
    return object;
}

} // namespace

Result<FeedbackPayload, std::string> FeedbackPayload::decode(std::string_view text)
{
    using Failure = Result<FeedbackPayload, std::string>;
    json object;
    try {
        object = json::parse(text);
    } catch (const json::exception& e) {
        return Failure::failure(std::string("not JSON: ") + e.what());
    }
    if (!object.is_object())
        return Failure::failure("not a JSON object");

    FeedbackPayload payload;
    for (const Field& field : kFields) {
        const auto found = object.find(field.key);
        if (field.required) {
            if (found == object.end())
                return Failure::failure(std::string("the key \"") + field.key + "\" is missing");
            if (!found->is_string())
                return Failure::failure(std::string("the value of \"") + field.key + "\" is not a string");
            payload.*field.text = found->get<std::string>();
        } else if (found != object.end() && !found->is_null()) {
            if (!found->is_string())
                return Failure::failure(std::string("the value of \"") + field.key + "\" is not a string");
            payload.*field.optional = found->get<std::string>();
        }
    }
    return payload;
}

std::string FeedbackPayload::compactJSON() const
{
    return jsonText(toJSON(*this));
}

std::string FeedbackPayload::prettyJSON() const
{
    // Invalid UTF-8 (which no text of a report should hold) is replaced rather than failing the report.
    return toJSON(*this).dump(2, ' ', false, json::error_handler_t::replace);
}

} // namespace orvane
