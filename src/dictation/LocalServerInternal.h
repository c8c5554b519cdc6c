#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "dictation/LocalServer.h"

// What the files of the local-server clients share: the port an endpoint is reached on and the reading of
// a reply. Not part of the interface; LocalServer.h is.
namespace orvane::LocalServer::internal {

// The endpoint with that id among the two fixed ones; nullptr for any other id.
const Endpoint* knownEndpoint(std::string_view id);
// The port the endpoint is reached on: its fixed one unless a test set another.
int portOf(const Endpoint& endpoint);
std::string baseURL(int port);

bool isSuccess(int status);
// The status a failure reports: -1 stands for a reply that is not an HTTP response.
int reportedStatus(int status);
// A server's words go into the log as one line: a line break in them must not start a forged log line.
std::string oneLine(std::string text);
bool isValidUtf8(std::string_view bytes);

inline TextResult failure(ServerError error)
{
    return TextResult::failure(std::move(error));
}

} // namespace orvane::LocalServer::internal
