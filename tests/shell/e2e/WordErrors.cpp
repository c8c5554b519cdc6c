// Scores the dictations of an end-to-end run against the texts read in the recordings:
//
//   orvane_e2e_word_errors HISTORY-FILE REFERENCES-FILE ID...
//   orvane_e2e_word_errors --lines TEXT-FILE REFERENCES-FILE ID...
//
// The n-th line of the history file (one JSON object per dictation, "text" holding what was delivered) is
// the n-th recording named by the ids; with --lines, the n-th line of TEXT-FILE is that text itself.
// REFERENCES-FILE holds "<id> <words>" lines. Prints one line per
// recording, "<id> <errors> <words> <score>: <text>", then "total <errors> <words> <percent>". Exits 1 when
// a dictation is missing or a file cannot be read.
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "models/Benchmark.h"

using namespace orvane;

int main(int argc, char** argv)
{
    const char* program = argv[0];
    const bool plainLines = argc > 1 && std::string(argv[1]) == "--lines";
    if (plainLines) {
        --argc;
        ++argv;
    }
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s [--lines] HISTORY-OR-TEXT-FILE REFERENCES-FILE ID...\n", program);
        return 2;
    }
    std::vector<std::string> texts;
    std::ifstream history(argv[1]);
    for (std::string line; std::getline(history, line) && texts.size() < 1000;) {
        if (plainLines) {
            texts.push_back(line);
            continue;
        }
        const auto entry = nlohmann::json::parse(line, nullptr, false);
        if (entry.is_object() && entry.contains("text") && entry["text"].is_string())
            texts.push_back(entry["text"].get<std::string>());
    }
    std::map<std::string, std::string> references;
    std::ifstream file(argv[2]);
    for (std::string line; std::getline(file, line);)
        if (const auto space = line.find(' '); space != std::string::npos)
            references[line.substr(0, space)] = line.substr(space + 1);

    std::size_t errors = 0, words = 0;
    for (int i = 3; i < argc; ++i) {
        const std::string id = argv[i];
        const auto reference = references.find(id);
        const std::size_t n = static_cast<std::size_t>(i - 3);
        if (reference == references.end() || n >= texts.size()) {
            std::fprintf(stderr, "no %s for %s\n", reference == references.end() ? "reference" : "dictation", argv[i]);
            return 1;
        }
        const auto expected = WordErrorRate::normalize(reference->second);
        const std::size_t wrong = WordErrorRate::wordErrors(expected, WordErrorRate::normalize(texts[n]));
        std::printf("%s %zu %zu %.3f: %s\n", id.c_str(), wrong, expected.size(),
                    WordErrorRate::score(reference->second, texts[n]).value_or(1.0), texts[n].c_str());
        errors += wrong;
        words += expected.size();
    }
    std::printf("total %zu %zu %.1f\n", errors, words, words ? 100.0 * static_cast<double>(errors) / words : 0.0);
    return 0;
}
