#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane {

// Scoring of transcripts against the texts that were read aloud. Rates here are fractions (0.05 is 5 %),
// unlike the catalogue's percentages. Pure functions; any thread.
namespace WordErrorRate {

// The words of a text: lower-cased, every character that is neither a letter nor a number taken as a
// space, split at the spaces. "Don't!" gives "don", "t".
std::vector<std::string> normalize(std::string_view text);

// The word-level edit distance: substitutions, insertions and deletions each count 1. Time n x m, memory
// two rows of m + 1 counts.
std::size_t wordErrors(const std::vector<std::string>& reference, const std::vector<std::string>& hypothesis);

// The word errors of the hypothesis per reference word, at most 1.0; nothing when the reference has no words.
std::optional<double> score(std::string_view reference, std::string_view hypothesis);

} // namespace WordErrorRate

struct BenchmarkResult {
    std::string modelName;
    double wer = 0;            // mean rate over the scored samples, each sample weighing the same
    double realtimeFactor = 0; // processing seconds per second of audio; 0 when it cannot be computed
    std::size_t sampleCount = 0;

    bool operator==(const BenchmarkResult&) const = default;
};

// Scores engines over recorded prompts and ranks them by accuracy, then speed.
struct BenchmarkRunner {
    struct Sample {
        std::string reference;
        std::string hypothesis;
        double audioSeconds = 0;
    };
    struct RankingEntry {
        std::string modelName;
        std::vector<Sample> samples;
        double processingSeconds = 0; // the engine's total time over those samples
    };

    explicit BenchmarkRunner(std::vector<std::string> prompts) : prompts(std::move(prompts)) {}

    // A sample whose reference has no words is not scored, though its audio still counts; nothing when no
    // sample is scored. Negative and not-a-number durations count as 0.
    static std::optional<BenchmarkResult> score(const std::string& modelName, const std::vector<Sample>& samples,
                                                double processingSeconds);
    // The same with the prompts as references, paired with the hypotheses and durations by position, as
    // many samples as the shortest of the three lists.
    std::optional<BenchmarkResult> score(const std::string& modelName, const std::vector<std::string>& hypotheses,
                                         const std::vector<double>& audioSeconds, double processingSeconds) const;
    // The results of the entries that can be scored, best first: lower word error rate, then at equal rates
    // the lower real-time factor (a factor of 0, not computed, after every computed one), then the name.
    static std::vector<BenchmarkResult> rank(const std::vector<RankingEntry>& entries);

    std::vector<std::string> prompts; // the reference texts, in recording order
};

} // namespace orvane
