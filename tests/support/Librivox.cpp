#include "Librivox.h"

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>

#include "ScriptedAudio.h"

namespace orvane::test::Librivox {

namespace {

const std::filesystem::path kFixture = std::filesystem::path(ORVANE_TEST_DATA) / "sphinx";

std::size_t editDistance(const std::vector<std::string>& reference, const std::vector<std::string>& hypothesis)
{
    std::vector<std::size_t> row(hypothesis.size() + 1);
    for (std::size_t j = 0; j < row.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= reference.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= hypothesis.size(); ++j) {
            const std::size_t substitution = diagonal + (reference[i - 1] == hypothesis[j - 1] ? 0 : 1);
            diagonal = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, substitution});
        }
    }
    return row.back();
}

} // namespace

bool installed()
{
    std::error_code error;
    return std::filesystem::is_directory(folder, error);
}

std::map<std::string, std::string> fixture(const std::string& name)
{
    std::map<std::string, std::string> lines;
    std::ifstream in(kFixture / name);
    for (std::string line; std::getline(in, line);) {
        const auto space = line.find(' ');
        if (space != std::string::npos)
            lines[line.substr(0, space)] = line.substr(space + 1);
    }
    return lines;
}

std::vector<std::string> ids()
{
    std::vector<std::string> out;
    for (const auto& [id, text] : fixture("references.txt"))
        out.push_back(id);
    return out;
}

std::filesystem::path path(const std::string& id)
{
    return folder / (id + ".wav");
}

platform::AudioBuffer audio(const std::string& id)
{
    return ScriptedAudio::readWAV(path(id)).value_or(platform::AudioBuffer());
}

std::vector<platform::AudioBufferRef> cut(const platform::AudioBuffer& audio, std::size_t frames)
{
    std::vector<platform::AudioBufferRef> buffers;
    for (std::size_t start = 0; start < audio.frameLength(); start += frames) {
        const std::size_t n = std::min(frames, audio.frameLength() - start);
        std::vector<std::vector<float>> channels;
        for (int c = 0; c < audio.channelCount(); ++c) {
            const auto samples = audio.channel(c).subspan(start, n);
            channels.emplace_back(samples.begin(), samples.end());
        }
        buffers.push_back(std::make_shared<platform::AudioBuffer>(
            platform::AudioBuffer::fromChannels(audio.format().sampleRate, std::move(channels))));
    }
    return buffers;
}

std::optional<std::string> recognise(platform::SpeechRecognizer& recognizer,
                                     const std::vector<platform::AudioBufferRef>& buffers)
{
    struct Outcome {
        std::mutex mutex;
        std::condition_variable changed;
        bool done = false;
        std::optional<std::string> text;
    };
    auto outcome = std::make_shared<Outcome>();
    auto request = recognizer.makeRequest();
    auto task = recognizer.startTask(request, [outcome](std::optional<platform::RecognitionResult> result,
                                                        std::optional<platform::PlatformError> error) {
        if (!(result && result->isFinal) && !error)
            return;
        std::lock_guard lock(outcome->mutex);
        if (result && result->isFinal)
            outcome->text = result->text;
        outcome->done = true;
        outcome->changed.notify_all();
    });
    for (const auto& buffer : buffers)
        request->append(buffer);
    request->endAudio();
    std::unique_lock lock(outcome->mutex);
    outcome->changed.wait(lock, [&] { return outcome->done; });
    return outcome->text;
}

std::vector<std::string> outputFields(const std::string& output, const std::string& key)
{
    const std::string prefix = key + "=";
    std::vector<std::string> values;
    for (std::size_t at = 0; at < output.size();) {
        const auto end = std::min(output.find('\n', at), output.size());
        if (output.compare(at, prefix.size(), prefix) == 0)
            values.push_back(output.substr(at + prefix.size(), end - at - prefix.size()));
        at = end + 1;
    }
    return values;
}

std::string outputField(const std::string& output, const std::string& key)
{
    auto values = outputFields(output, key);
    return values.empty() ? std::string() : std::move(values.front());
}

std::vector<std::string> words(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string word; std::getline(in, word, ' ');) {
        if (word.empty())
            continue;
        std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return std::tolower(c); });
        out.push_back(word);
    }
    return out;
}

double wordErrorRate(const std::map<std::string, std::string>& references,
                     const std::map<std::string, std::string>& hypotheses)
{
    std::size_t errors = 0, total = 0;
    for (const auto& [id, reference] : references) {
        const auto hypothesis = hypotheses.find(id);
        errors += editDistance(words(reference), words(hypothesis == hypotheses.end() ? "" : hypothesis->second));
        total += words(reference).size();
    }
    return total ? 100.0 * static_cast<double>(errors) / static_cast<double>(total) : 0.0;
}

} // namespace orvane::test::Librivox
