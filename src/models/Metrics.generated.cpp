// The figures of the measurement runs and of the published sources they are compared with. This unit
// holds data only, so that a new run replaces it alone.
#include "models/Metrics.h"

namespace orvane::Metrics {

const Table& wordErrorRate()
{
    static const Table table = {
        {"qwen3-asr-1.7b", 5.8},         {"voxtral-small-24b", 2.8}, {"granite-speech-4.1-2b", 5.33},
        {"parakeet-unified-0.6b", 6.5},  {"parakeet-tdt-v3", 7.1},   {"whisper-large-v3-turbo", 2.63},
        {"cactus-needle-whistle", 4.31},
    };
    return table;
}

const IntegerTable& languages()
{
    static const IntegerTable table = {
        {"qwen3-asr-1.7b", 52},       {"voxtral-small-24b", 8}, {"granite-speech-4.1-2b", 6},
        {"parakeet-unified-0.6b", 1}, {"parakeet-tdt-v3", 25},  {"whisper-large-v3-turbo", 99},
        {"cactus-needle-whistle", 7},
    };
    return table;
}

const IntegerTable& downloadMB()
{
    static const IntegerTable table = {
        {"qwen3-asr-1.7b", 2468},         {"parakeet-unified-0.6b", 2472}, {"parakeet-tdt-v3", 2509},
        {"whisper-large-v3-turbo", 1614}, {"cactus-needle-whistle", 17},
    };
    return table;
}

const Table& realTimeFactor()
{
    static const Table table = {
        {"whisper-large-v3-turbo", 0.03},
    };
    return table;
}

const IntegerTable& memoryMB()
{
    static const IntegerTable table = {
        {"whisper-large-v3-turbo", 1771},
    };
    return table;
}

std::string source(std::string_view key)
{
    static const std::map<std::string, std::string, std::less<>> sources = {
        {"qwen3-asr-1.7b", "measured on this computer"},
        {"parakeet-unified-0.6b", "measured on this computer"},
        {"parakeet-tdt-v3", "measured on this computer"},
        {"voxtral-small-24b", "Artificial Analysis AA-WER v2"},
        {"granite-speech-4.1-2b", "Hugging Face Open ASR Leaderboard"},
        {"whisper-large-v3-turbo", "measured here on LibriSpeech test-clean, 200 clips"},
        {"cactus-needle-whistle", "Cactus Compute release notes, LibriSpeech test-clean (vendor-reported)"},
    };
    auto it = sources.find(key);
    return it == sources.end() ? "not measured" : it->second;
}

} // namespace orvane::Metrics
