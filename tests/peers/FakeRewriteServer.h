#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "FakeLocalServer.h"

namespace orvane::test {

// A fake chat-completions server: POST "/v1/chat/completions".
class FakeRewriteServer final : public FakeLocalServer {
public:
    static constexpr const char* path = "/v1/chat/completions";

    // A 200 answer whose first choice's message content is `content`.
    static Reply completion(const std::string& content);

    // The JSON bodies of the chat requests so far, in order (a body that does not parse is discarded JSON).
    std::vector<nlohmann::json> chats() const;
};

} // namespace orvane::test
