#include "FakeRewriteServer.h"

namespace orvane::test {

FakeLocalServer::Reply FakeRewriteServer::completion(const std::string& content)
{
    const nlohmann::json body = {
        {"object", "chat.completion"},
        {"choices",
         nlohmann::json::array({{{"index", 0}, {"message", {{"role", "assistant"}, {"content", content}}}}})},
    };
    return Reply{200, body.dump()};
}

std::vector<nlohmann::json> FakeRewriteServer::chats() const
{
    std::vector<nlohmann::json> out;
    for (const auto& request : requests(path))
        out.push_back(nlohmann::json::parse(request.body, nullptr, false));
    return out;
}

} // namespace orvane::test
