#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "foundations/CaseNames.h"
#include "platform/Result.h"

namespace orvane {

// The client of the transcription server's model interface: which model it serves, the install state of
// a model, and the request to install one. Each call makes one request over the shared HTTP client
// (platform::http()) and blocks its calling thread for at most the time-out plus 0.5 s; the request itself
// runs on a thread of its own, so a call may be made on the main thread. The server is asked only when
// its listener on 127.0.0.1 belongs to this user (LocalServer::listenerIsOurs, which logs another user's).
// Every failure (no server, someone else's, a time-out, a reply that is not the JSON described) gives
// nothing (an install request says why), and nothing else is logged. The HTTP status of a reply is not looked at. A
// reply that comes after the wait has ended is dropped unread. Any thread.
namespace ModelInstall {

// The transcription server. Tests pass the address of a server of their own.
inline constexpr std::string_view serverURL = "http://127.0.0.1:8020";

// One model's install state as the server reports it.
struct InstallState {
    enum class Phase { missing, downloading, ready, failed };

    Phase phase = Phase::missing;
    std::int64_t bytes = 0;           // downloaded so far; 0 when not reported
    std::int64_t total = 0;           // to download in all; 0 when not reported
    std::optional<std::string> error; // the server's error text

    bool operator==(const InstallState&) const = default;
};

// The identifier of the model the server serves: the "id" of the first entry of "data" in the reply to
// GET /v1/models.
std::optional<std::string> servedModel(double timeout, std::string_view baseURL = serverURL);

// Method "GET" asks for the state of `model` (GET /v1/install?model=...); any other method asks the server
// to install it (that method on /v1/install with the JSON body {"model": ...}) and gives the state it reports.
// Without a state, why: "no answer within 10 s", "no answer (Empty reply from server)", "the reply is not
// HTTP (...)", "the reply is larger than 1048576 bytes", "the reply is not JSON", "the reply is not an
// install state", "no answer: no server of this user's listens on its port".
Result<InstallState, std::string> request(const std::string& model, const std::string& method, double timeout,
                                          std::string_view baseURL = serverURL);

} // namespace ModelInstall

template <>
inline constexpr std::array<std::string_view, 4> caseNames<ModelInstall::InstallState::Phase> = {
    "missing", "downloading", "ready", "failed"};

} // namespace orvane
