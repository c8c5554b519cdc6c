#pragma once

#include <string>
#include <utility>
#include <vector>

#include "FakeLocalServer.h"

namespace orvane::test {

// A fake transcription server: multipart uploads to "/v1/audio/transcriptions" and "/inference".
class FakeTranscriptionServer final : public FakeLocalServer {
public:
    // The multipart form of one upload, read back from its bytes.
    struct Form {
        bool wellFormed = false; // the boundary of the Content-Type header frames the body as expected
        std::vector<std::pair<std::string, std::string>> fields; // text fields in order: name, value
        std::string fileName;
        std::string fileType;
        std::string file;
        std::vector<std::string> fieldNames() const;
    };

    // {"text": text} with status 200.
    static Reply text(const std::string& text);

    // The uploads received so far (requests to either upload path, in order).
    std::vector<FakeHttpServer::Request> uploads() const;
    static Form parseForm(const FakeHttpServer::Request& request);
};

} // namespace orvane::test
