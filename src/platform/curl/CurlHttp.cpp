#include "platform/curl/CurlHttp.h"

#include <cmath>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>

#include "platform/Platform.h"

namespace orvane::platform {
namespace {

// libcurl's global state is set up once for the process and never torn down: detached request threads
// may still be running while the process exits.
void initialiseCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct CurlText {
    void operator()(char* text) const { curl_free(text); }
};

HttpError error(HttpError::Kind kind, std::string message)
{
    return HttpError{kind, std::move(message)};
}

std::string_view trimmed(std::string_view text)
{
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// RFC 9110 token characters: what a method or a header name may consist of.
bool isToken(std::string_view text)
{
    if (text.empty())
        return false;
    for (char c : text) {
        const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
        if (!ok)
            return false;
    }
    return true;
}

// A header value must not end the header line early (no CR, LF or NUL: no header injection).
bool isFieldValue(std::string_view text)
{
    return text.find_first_of(std::string_view("\r\n\0", 3)) == text.npos;
}

// curl wants milliseconds; 0 would mean "no limit", so a non-positive time-out becomes the shortest one.
long timeoutMilliseconds(double seconds)
{
    if (!(seconds > 0.0))
        return 1;
    const double ms = std::ceil(seconds * 1000.0);
    if (ms >= 2147483647.0)
        return 0; // beyond what a long on every platform holds: no limit, as an infinite time-out asks
    return static_cast<long>(ms);
}

// Collects the response while curl runs. Headers are those of the last response curl saw: a new
// status line (an interim 1xx, a proxy's CONNECT answer) starts the list again.
// A body that outgrows kMaxReplyBytes ends the transfer: returning less than was handed over makes curl
// stop with a write error (a chunked reply announces no size that CURLOPT_MAXFILESIZE could refuse).
// curl bounds the header block itself.
struct Exchange {
    HttpResponse response;
    bool tooLarge = false;

    static size_t onBody(char* data, size_t size, size_t count, void* self)
    {
        auto& exchange = *static_cast<Exchange*>(self);
        if (size * count > kMaxReplyBytes - exchange.response.body.size()) {
            exchange.tooLarge = true;
            return 0;
        }
        exchange.response.body.append(data, size * count);
        return size * count;
    }

    static size_t onHeader(char* data, size_t size, size_t count, void* self)
    {
        static_cast<Exchange*>(self)->header(std::string_view(data, size * count));
        return size * count;
    }

    void header(std::string_view line)
    {
        auto& headers = response.headers;
        if (line.substr(0, 5) == "HTTP/") {
            headers.clear();
            return;
        }
        if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
            // An obsolete folded line continues the previous value.
            const std::string_view more = trimmed(line);
            if (!headers.empty() && !more.empty()) {
                auto& value = headers.back().second;
                if (!value.empty())
                    value += ' ';
                value.append(more);
            }
            return;
        }
        const auto colon = line.find(':');
        if (colon == line.npos)
            return; // the blank line that ends the block, or garbage
        headers.emplace_back(std::string(trimmed(line.substr(0, colon))), std::string(trimmed(line.substr(colon + 1))));
    }
};

HttpError::Kind kindOf(CURLcode code)
{
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return HttpError::Kind::timedOut;
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
        return HttpError::Kind::cannotConnect;
    case CURLE_URL_MALFORMAT:
        return HttpError::Kind::invalidURL;
    default:
        return HttpError::Kind::transport;
    }
}

// One complete exchange on one easy handle. Touches no state but its own, so any number may run at once.
HttpResult perform(const HttpRequest& request, const CurlOptions& options)
{
    initialiseCurl();

    if (!isToken(request.method))
        return HttpResult::failure(error(HttpError::Kind::transport, "invalid HTTP method"));
    for (const auto& [name, value] : request.headers) {
        if (!isToken(name) || !isFieldValue(value))
            return HttpResult::failure(error(HttpError::Kind::transport, "invalid HTTP header"));
    }

    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    if (!url)
        return HttpResult::failure(error(HttpError::Kind::transport, "out of memory"));
    if (request.url.find('\0') != std::string::npos)
        return HttpResult::failure(error(HttpError::Kind::invalidURL, "URL contains a NUL byte"));
    if (CURLUcode parsed = curl_url_set(url.get(), CURLUPART_URL, request.url.c_str(), 0); parsed != CURLUE_OK)
        return HttpResult::failure(error(HttpError::Kind::invalidURL, curl_url_strerror(parsed)));
    char* hostPart = nullptr;
    if (curl_url_get(url.get(), CURLUPART_HOST, &hostPart, 0) != CURLUE_OK)
        return HttpResult::failure(error(HttpError::Kind::invalidURL, "URL has no host"));
    const std::unique_ptr<char, CurlText> host(hostPart);
    // The scheme is checked here, so that curl's "unsupported protocol" can only mean a reply that is not
    // HTTP at all.
    char* schemePart = nullptr;
    if (curl_url_get(url.get(), CURLUPART_SCHEME, &schemePart, 0) != CURLUE_OK)
        return HttpResult::failure(error(HttpError::Kind::invalidURL, "URL has no scheme"));
    const std::unique_ptr<char, CurlText> scheme(schemePart);
    if (!equalsIgnoringAsciiCase(scheme.get(), "http") && !equalsIgnoringAsciiCase(scheme.get(), "https"))
        return HttpResult::failure(error(HttpError::Kind::invalidURL, "URL scheme is not http or https"));

    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy)
        return HttpResult::failure(error(HttpError::Kind::transport, "cannot create a curl handle"));
    CURL* h = easy.get();

    char errorText[CURL_ERROR_SIZE] = {};
    Exchange exchange;
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(h, CURLOPT_CURLU, url.get());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    if (isLoopbackHost(host.get()))
        curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
    const long timeout = timeoutMilliseconds(request.timeoutSeconds);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeout);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, timeout);
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxReplyBytes));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Exchange::onBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &exchange);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &Exchange::onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &exchange);
    if (!options.extraCaFile.empty()) {
        // The file takes the place of the default bundle; the system's authorities stay trusted through
        // the default certificate folder, which OpenSSL searches as well. Verification stays on.
        char* systemFolder = nullptr;
        if (curl_easy_getinfo(h, CURLINFO_CAPATH, &systemFolder) == CURLE_OK && systemFolder)
            curl_easy_setopt(h, CURLOPT_CAPATH, systemFolder);
        curl_easy_setopt(h, CURLOPT_CAINFO, options.extraCaFile.c_str());
    }

    const std::string& method = request.method;
    if (method == "HEAD") {
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else if (request.body.empty() && method != "POST" && method != "PUT" && method != "PATCH") {
        if (method == "GET")
            curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
        else
            curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
    } else {
        // The body is sent from the request's own buffer with its length: NUL bytes are data.
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
        if (method != "POST")
            curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    curl_slist* list = nullptr;
    bool hasExpect = false;
    auto append = [&list](const std::string& line) {
        curl_slist* longer = curl_slist_append(list, line.c_str());
        if (longer)
            list = longer;
        return longer != nullptr;
    };
    bool listComplete = true;
    for (const auto& [name, value] : request.headers) {
        hasExpect = hasExpect || equalsIgnoringAsciiCase(name, "Expect");
        // curl reads "Name:" as "remove this header"; "Name;" sends it with an empty value.
        listComplete = listComplete && append(value.empty() ? name + ";" : name + ": " + value);
    }
    if (!hasExpect)
        listComplete = listComplete && append("Expect:"); // no 100-continue round trip before a large body
    const std::unique_ptr<curl_slist, ListDeleter> headers(list);
    if (!listComplete)
        return HttpResult::failure(error(HttpError::Kind::transport, "out of memory"));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());

    const CURLcode code = curl_easy_perform(h);
    if (exchange.tooLarge || code == CURLE_FILESIZE_EXCEEDED)
        return HttpResult::failure(error(HttpError::Kind::transport, "reply too large"));
    if (code != CURLE_OK) {
        std::string message = errorText[0] != '\0' ? std::string(errorText) : std::string(curl_easy_strerror(code));
        while (!message.empty() && message.back() == '\n')
            message.pop_back();
        if (code == CURLE_UNSUPPORTED_PROTOCOL || code == CURLE_WEIRD_SERVER_REPLY)
            message = "the reply is not HTTP (" + message + ")";
        return HttpResult::failure(error(kindOf(code), std::move(message)));
    }
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    exchange.response.status = static_cast<int>(status);
    return std::move(exchange.response);
}

// Stateless: every request owns what it uses, so the object may go while requests are still running.
class CurlHttp final : public Http {
public:
    explicit CurlHttp(CurlOptions options) : m_options(std::move(options)) { initialiseCurl(); }

    HttpResult send(const HttpRequest& request) override { return perform(request, m_options); }

    void sendAsync(HttpRequest request, std::function<void(HttpResult)> completion) override
    {
        // The loop is taken now, on the caller's thread, and kept alive until the completion is posted.
        std::shared_ptr<MainLoop> loop = services().mainLoop;
        if (!loop)
            mainLoop(); // reports the missing service and stops
        auto deliver = [loop](std::function<void(HttpResult)> done, HttpResult result) {
            loop->post([done = std::move(done), result = std::move(result)]() mutable {
                if (done)
                    done(std::move(result));
            });
        };
        try {
            std::thread([request = std::move(request), options = m_options, completion, deliver]() mutable {
                deliver(std::move(completion), perform(request, options));
            }).detach();
        } catch (const std::system_error& e) {
            deliver(std::move(completion),
                    HttpResult::failure(
                        error(HttpError::Kind::transport, std::string("cannot start a thread: ") + e.what())));
        }
    }

private:
    const CurlOptions m_options;
};

} // namespace

std::shared_ptr<Http> makeCurlHttp(CurlOptions options)
{
    return std::make_shared<CurlHttp>(std::move(options));
}

} // namespace orvane::platform
