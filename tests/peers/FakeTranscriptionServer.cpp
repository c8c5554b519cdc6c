#include "FakeTranscriptionServer.h"

#include <nlohmann/json.hpp>

namespace orvane::test {

namespace {

constexpr std::string_view kBoundaryKey = "boundary=";

// The value of name="..." in a Content-Disposition line.
std::string quoted(std::string_view line, std::string_view key)
{
    const std::string marker = std::string(key) + "=\"";
    const auto start = line.find(marker);
    if (start == line.npos)
        return {};
    const auto from = start + marker.size();
    const auto end = line.find('"', from);
    return end == line.npos ? std::string() : std::string(line.substr(from, end - from));
}

} // namespace

std::vector<std::string> FakeTranscriptionServer::Form::fieldNames() const
{
    std::vector<std::string> names;
    for (const auto& field : fields)
        names.push_back(field.first);
    return names;
}

FakeLocalServer::Reply FakeTranscriptionServer::text(const std::string& text)
{
    return Reply{200, nlohmann::json{{"text", text}}.dump()};
}

std::vector<FakeHttpServer::Request> FakeTranscriptionServer::uploads() const
{
    std::vector<FakeHttpServer::Request> out;
    for (auto& request : requests())
        if (request.path() == "/v1/audio/transcriptions" || request.path() == "/inference")
            out.push_back(std::move(request));
    return out;
}

FakeTranscriptionServer::Form FakeTranscriptionServer::parseForm(const FakeHttpServer::Request& request)
{
    Form form;
    const std::string type = request.header("Content-Type");
    const auto at = type.find(kBoundaryKey);
    if (type.rfind("multipart/form-data;", 0) != 0 || at == type.npos)
        return form;
    const std::string boundary = "--" + type.substr(at + kBoundaryKey.size());
    const std::string& body = request.body;
    const std::string closing = "\r\n" + boundary + "--\r\n";
    if (body.size() < closing.size() || body.compare(body.size() - closing.size(), closing.size(), closing) != 0)
        return form;

    // Every part but the last (the file, which may hold anything) ends at "\r\n" + the next delimiter.
    std::size_t position = 0;
    const std::size_t end = body.size() - closing.size();
    while (position < end) {
        if (body.compare(position, boundary.size() + 2, boundary + "\r\n") != 0)
            return form;
        position += boundary.size() + 2;
        const auto headersEnd = body.find("\r\n\r\n", position);
        if (headersEnd == body.npos)
            return form;
        const std::string headers = body.substr(position, headersEnd - position);
        position = headersEnd + 4;
        const std::string name = quoted(headers, "name");
        if (name == "file") {
            form.fileName = quoted(headers, "filename");
            const auto typeAt = headers.find("Content-Type: ");
            if (typeAt != headers.npos)
                form.fileType = headers.substr(typeAt + 14);
            form.file = body.substr(position, end - position);
            form.wellFormed = true;
            return form;
        }
        const auto valueEnd = body.find("\r\n" + boundary, position);
        if (valueEnd == body.npos)
            return form;
        form.fields.emplace_back(name, body.substr(position, valueEnd - position));
        position = valueEnd + 2;
    }
    return form;
}

} // namespace orvane::test
