#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <optional>

#include "platform/Audio.h"
#include "platform/Speech.h"

namespace orvane::test {

// The five librivox recordings of Debian's pocketsphinx-testdata (16 kHz mono, 16-bit), with the texts read
// in them, for the tests and benchmarks of recognition.
//
// The fixture in tests/data/sphinx was made from that package and Debian's pocketsphinx 0.8+5prealpha:
//   references.txt                 the package's librivox/transcription, "<s>", "</s>" and the ids dropped,
//                                  one "<file id> <words>" line per recording;
//   pocketsphinx_continuous.txt    for each recording, the lines printed by
//                                  `pocketsphinx_continuous -infile <id>.wav -logfn /dev/null`, joined by spaces.
namespace Librivox {

inline const std::filesystem::path folder = "/usr/share/pocketsphinx/test/data/librivox";

// Whether the recordings are installed.
bool installed();
// The fixture file's lines by recording id ("references.txt", "pocketsphinx_continuous.txt").
std::map<std::string, std::string> fixture(const std::string& name);
// The recording ids in order.
std::vector<std::string> ids();
std::filesystem::path path(const std::string& id);
// The recording's audio; an empty buffer when it cannot be read.
platform::AudioBuffer audio(const std::string& id);

// The audio cut into capture-sized buffers.
std::vector<platform::AudioBufferRef> cut(const platform::AudioBuffer& audio, std::size_t frames = 2048);

// The final text of one recognition of the buffers, appended as fast as they come; nullopt when the
// recogniser reports an error. Waits (on the calling thread) for the recogniser's worker.
std::optional<std::string> recognise(platform::SpeechRecognizer& recognizer,
                                     const std::vector<platform::AudioBufferRef>& buffers);

// The value of "key=" in what orvane_sphinx_first_recognition printed (text, load_ms, final_ms); empty when
// it is not there. outputFields: every value of it, in order (a "text=" for each recording).
std::string outputField(const std::string& output, const std::string& key);
std::vector<std::string> outputFields(const std::string& output, const std::string& key);

// Lower-cased words split at spaces.
std::vector<std::string> words(const std::string& text);
// Word errors (edit distance) over all references, in percent of their words; a missing hypothesis counts as
// empty.
double wordErrorRate(const std::map<std::string, std::string>& references,
                     const std::map<std::string, std::string>& hypotheses);

} // namespace Librivox

} // namespace orvane::test
