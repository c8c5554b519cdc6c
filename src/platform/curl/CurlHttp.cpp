// Placeholder: replaced by the libcurl implementation.
#include "platform/curl/CurlHttp.h"

namespace orvane::platform {
namespace {
class CurlHttp final : public Http {
public:
    HttpResult send(const HttpRequest&) override { return HttpResult::failure(HttpError{}); }
    void sendAsync(HttpRequest, std::function<void(HttpResult)> completion) override { completion(HttpResult::failure(HttpError{})); }
};
} // namespace
std::shared_ptr<Http> makeCurlHttp() { return std::make_shared<CurlHttp>(); }
} // namespace orvane::platform
