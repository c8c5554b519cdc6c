// The local servers' endpoints, the errors of their clients and what the clients share.
#include "dictation/LocalServer.h"

#include <map>
#include <mutex>

#include "dictation/LocalServerInternal.h"
#include "foundations/Log.h"
#include "platform/LoopbackPeer.h"
#include "platform/Text.h"

namespace orvane::LocalServer {

namespace {

// Never destroyed: a probe thread or a poll may still ask for a port while the process exits.
struct TestPorts {
    std::mutex lock;
    std::map<std::string, int, std::less<>> ports;
};

TestPorts& testPorts()
{
    static auto* t = new TestPorts;
    return *t;
}

} // namespace

// ---- shared by the clients -------------------------------------------------------------------------

namespace internal {

const Endpoint* knownEndpoint(std::string_view id)
{
    for (const Endpoint* e : {&transcription(), &rewriteEndpoint()})
        if (e->id == id)
            return e;
    return nullptr;
}

int portOf(const Endpoint& endpoint)
{
    TestPorts& t = testPorts();
    std::lock_guard lock(t.lock);
    const auto it = t.ports.find(endpoint.id);
    return it == t.ports.end() ? endpoint.port : it->second;
}

std::string baseURL(int port)
{
    return "http://127.0.0.1:" + std::to_string(port);
}

bool isSuccess(int status)
{
    return status >= 200 && status <= 299;
}

int reportedStatus(int status)
{
    return status >= 100 && status <= 999 ? status : -1;
}

std::string oneLine(std::string text)
{
    for (char& c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    return text;
}

bool isValidUtf8(std::string_view bytes)
{
    return platform::Text::repairUtf8(bytes) == bytes;
}

} // namespace internal

// ---- the owner check ------------------------------------------------------------------------------

bool listenerIsOurs(int port)
{
    using Kind = platform::LoopbackPeer::Owner::Kind;
    const auto owner = platform::LoopbackPeer::ownerOf(port);
    switch (owner.kind) {
    case Kind::thisUser:
        return true;
    case Kind::nobody:
        return false; // not running: a connection would be refused anyway
    case Kind::otherUser:
        Log::write("local server on port " + std::to_string(port) + " belongs to uid " + std::to_string(owner.uid) +
                   "; not using it");
        return false;
    case Kind::unknown:
        break;
    }
    Log::write("cannot tell who owns the local server on port " + std::to_string(port) +
               " (/proc/net/tcp unreadable); not using it");
    return false;
}

// ---- endpoints and errors --------------------------------------------------------------------------

const Endpoint& transcription()
{
    static const Endpoint e{"server-transcription", 8020, "mlx-community/whisper-large-v3-turbo",
                            "./tools/setup-asr.sh   # once, then: ~/.local/share/Orvane/asr/bin/python "
                            "tools/asr-server.py --port 8020"};
    return e;
}

const Endpoint& rewriteEndpoint()
{
    static const Endpoint e{"server-rewrite", 8021, "mlx-community/Qwen3-1.7B-4bit",
                            "mlx_lm.server --host 127.0.0.1 --port 8021 --model mlx-community/Qwen3-1.7B-4bit"};
    return e;
}

std::optional<Endpoint> endpoint(std::string_view id)
{
    if (const Endpoint* e = internal::knownEndpoint(id))
        return *e;
    return std::nullopt;
}

std::string baseURL(const Endpoint& endpoint)
{
    return internal::baseURL(internal::portOf(endpoint));
}

std::string ServerError::description() const
{
    if (kind == Kind::notRunning)
        return "the local server is not running";
    if (kind == Kind::emptyText)
        return "the local server heard nothing";
    if (kind == Kind::transport)
        return message;
    if (code >= 500 && code <= 599)
        return "the local server could not load its model";
    if (code == 404 || code == 422)
        return "the local server rejected the request";
    return "the local server answered " + std::to_string(code);
}

void setPortForTesting(std::string_view id, std::optional<int> port)
{
    TestPorts& t = testPorts();
    std::lock_guard lock(t.lock);
    if (port)
        t.ports.insert_or_assign(std::string(id), *port);
    else if (const auto it = t.ports.find(id); it != t.ports.end())
        t.ports.erase(it);
}

} // namespace orvane::LocalServer
