#include "models/Benchmark.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "platform/Text.h"

namespace orvane {

namespace WordErrorRate {

std::vector<std::string> normalize(std::string_view text)
{
    namespace Text = platform::Text;
    std::vector<std::string> words;
    std::string word;
    for (const std::string& c : Text::characters(Text::lower(text))) {
        if (Text::isLetter(c) || Text::isNumber(c)) {
            word += c;
        } else if (!word.empty()) {
            words.push_back(std::move(word));
            word.clear();
        }
    }
    if (!word.empty())
        words.push_back(std::move(word));
    return words;
}

std::size_t wordErrors(const std::vector<std::string>& reference, const std::vector<std::string>& hypothesis)
{
    const std::size_t n = reference.size();
    const std::size_t m = hypothesis.size();
    if (n == 0)
        return m;
    if (m == 0)
        return n;

    // Words become small numbers first, so each of the n x m steps compares two integers.
    std::unordered_map<std::string_view, std::uint32_t> ids;
    auto idOf = [&ids](const std::string& word) {
        return ids.try_emplace(word, static_cast<std::uint32_t>(ids.size())).first->second;
    };
    std::vector<std::uint32_t> ref(n), hyp(m);
    std::transform(reference.begin(), reference.end(), ref.begin(), idOf);
    std::transform(hypothesis.begin(), hypothesis.end(), hyp.begin(), idOf);

    // 32-bit counts keep the rows small; no word list that fits in memory has 2^32 words.
    std::vector<std::uint32_t> above(m + 1), row(m + 1);
    for (std::size_t j = 0; j <= m; ++j)
        above[j] = static_cast<std::uint32_t>(j);
    for (std::size_t i = 1; i <= n; ++i) {
        const std::uint32_t word = ref[i - 1];
        std::uint32_t left = static_cast<std::uint32_t>(i);
        row[0] = left;
        for (std::size_t j = 1; j <= m; ++j) {
            const std::uint32_t substitution = above[j - 1] + (word != hyp[j - 1]);
            left = std::min(std::min(left, above[j]) + 1, substitution);
            row[j] = left;
        }
        std::swap(above, row);
    }
    return above[m];
}

std::optional<double> score(std::string_view reference, std::string_view hypothesis)
{
    const auto ref = normalize(reference);
    if (ref.empty())
        return std::nullopt;
    const double rate = static_cast<double>(wordErrors(ref, normalize(hypothesis))) / static_cast<double>(ref.size());
    return std::min(rate, 1.0);
}

} // namespace WordErrorRate

std::optional<BenchmarkResult> BenchmarkRunner::score(const std::string& modelName, const std::vector<Sample>& samples,
                                                      double processingSeconds)
{
    double rateSum = 0;
    std::size_t rated = 0;
    double totalAudio = 0;
    for (const Sample& sample : samples) {
        totalAudio += sample.audioSeconds >= 0 ? sample.audioSeconds : 0; // also 0 for not a number
        if (auto rate = WordErrorRate::score(sample.reference, sample.hypothesis)) {
            rateSum += *rate;
            ++rated;
        }
    }
    if (rated == 0)
        return std::nullopt;
    BenchmarkResult result;
    result.modelName = modelName;
    result.wer = rateSum / static_cast<double>(rated);
    result.realtimeFactor = totalAudio > 0 && processingSeconds > 0 ? processingSeconds / totalAudio : 0;
    result.sampleCount = rated;
    return result;
}

std::optional<BenchmarkResult> BenchmarkRunner::score(const std::string& modelName,
                                                      const std::vector<std::string>& hypotheses,
                                                      const std::vector<double>& audioSeconds,
                                                      double processingSeconds) const
{
    const std::size_t count = std::min({prompts.size(), hypotheses.size(), audioSeconds.size()});
    std::vector<Sample> samples;
    samples.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        samples.push_back(Sample{prompts[i], hypotheses[i], audioSeconds[i]});
    return score(modelName, samples, processingSeconds);
}

std::vector<BenchmarkResult> BenchmarkRunner::rank(const std::vector<RankingEntry>& entries)
{
    std::vector<BenchmarkResult> results;
    for (const RankingEntry& entry : entries)
        if (auto result = score(entry.modelName, entry.samples, entry.processingSeconds))
            results.push_back(std::move(*result));
    std::stable_sort(results.begin(), results.end(), [](const BenchmarkResult& a, const BenchmarkResult& b) {
        if (a.wer != b.wer)
            return a.wer < b.wer;
        if (a.realtimeFactor != b.realtimeFactor) {
            if (a.realtimeFactor == 0 || b.realtimeFactor == 0)
                return b.realtimeFactor == 0; // a factor that could not be computed goes last
            return a.realtimeFactor < b.realtimeFactor;
        }
        return a.modelName < b.modelName;
    });
    return results;
}

} // namespace orvane
