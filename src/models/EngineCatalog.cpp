#include "models/EngineCatalog.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <mutex>

#include "foundations/History.h"
#include "foundations/Records.h"
#include "models/Metrics.h"
#include "platform/Platform.h"

namespace orvane {

namespace {

constexpr std::string_view onDeviceID = "apple-on-device";

// ---- Figures ----

// The figures of a dictation row from the Metrics tables; `fallback` is the language count to use when the
// languages table has no entry for the row.
EngineMetrics facts(std::string_view id, std::optional<std::int64_t> fallback)
{
    const auto& ids = EngineCatalog::metricsIDs();
    const auto mapped = ids.find(id);
    const std::string key(mapped == ids.end() ? id : std::string_view(mapped->second));

    auto lookUp = [&key](const auto& table) -> std::optional<typename std::decay_t<decltype(table)>::mapped_type> {
        auto it = table.find(key);
        if (it == table.end())
            return std::nullopt;
        return it->second;
    };

    EngineMetrics metrics;
    metrics.wordErrorRate = lookUp(Metrics::wordErrorRate());
    metrics.memoryMB = lookUp(Metrics::memoryMB());
    metrics.downloadMB = lookUp(Metrics::downloadMB());
    if (metrics.wordErrorRate)
        metrics.sources["wordErrorRate"] = Metrics::source(key);
    if (metrics.memoryMB)
        metrics.sources["memoryMB"] = "peak RSS measured here";
    if (metrics.downloadMB)
        metrics.sources["downloadMB"] = "weight files, measured";
    metrics.realtimeFactor = lookUp(Metrics::realTimeFactor());
    metrics.languages = lookUp(Metrics::languages());
    if (!metrics.languages)
        metrics.languages = fallback;
    return metrics;
}

// The on-device recogniser's speed from this machine's history: the median of latency per second of audio
// over the 200 most recent on-device dictations, to three decimals. Reads the history files.
std::optional<double> measuredSpeed()
{
    std::vector<double> ratios;
    for (const auto& utterance : History::recentUtterances(200, onDeviceID)) {
        if (utterance.audioSeconds > 0.5 && utterance.latencySeconds > 0)
            ratios.push_back(utterance.latencySeconds / utterance.audioSeconds);
    }
    if (ratios.empty())
        return std::nullopt;
    std::sort(ratios.begin(), ratios.end());
    return roundTo(ratios[ratios.size() / 2], 3); // an even count takes the upper middle value
}

// Locales for which the on-device recogniser exists and runs on the device. Asks without making a
// recogniser, so no recogniser model is loaded for the count.
std::int64_t speechLanguageCount()
{
    platform::Speech& speech = platform::speech();
    std::int64_t count = 0;
    for (const std::string& locale : speech.supportedLocales())
        if (speech.supportsOnDeviceRecognition(locale))
            ++count;
    return count;
}

template <class T> bool sameObject(const std::weak_ptr<T>& kept, const std::shared_ptr<T>& current)
{
    // While the weak pointer is held, the object it saw cannot be replaced by another at the same address.
    return !kept.owner_before(current) && !current.owner_before(kept);
}

// The measured figures of the on-device row, kept between calls. The speed is tied to the history's
// revision and folder (the installed paths), the language count to the installed recogniser service.
// Work is done outside the lock, so a caller never waits for another caller's file reads.
class OnDeviceFigures {
public:
    std::optional<double> speed()
    {
        const auto paths = platform::services().paths;
        const auto revision = History::revision(); // read first: growth during the read is seen next time
        {
            std::lock_guard lock(m_mutex);
            if (m_haveSpeed && m_revision == revision && sameObject(m_paths, paths))
                return m_speed;
        }
        const auto value = measuredSpeed();
        std::lock_guard lock(m_mutex);
        m_haveSpeed = true;
        m_revision = revision;
        m_paths = paths;
        m_speed = value;
        return value;
    }

    std::int64_t languages()
    {
        const auto speech = platform::services().speech;
        {
            std::lock_guard lock(m_mutex);
            if (m_haveLanguages && sameObject(m_speech, speech))
                return m_languages;
        }
        const auto value = speechLanguageCount();
        std::lock_guard lock(m_mutex);
        m_haveLanguages = true;
        m_speech = speech;
        m_languages = value;
        return value;
    }

private:
    std::mutex m_mutex;
    bool m_haveSpeed = false;
    std::uint64_t m_revision = 0;
    std::weak_ptr<platform::Paths> m_paths;
    std::optional<double> m_speed;
    bool m_haveLanguages = false;
    std::weak_ptr<platform::Speech> m_speech;
    std::int64_t m_languages = 0;
};

OnDeviceFigures& onDeviceFigures()
{
    static OnDeviceFigures figures;
    return figures;
}

EngineMetrics measuredAppleMetrics()
{
    EngineMetrics metrics;
    metrics.realtimeFactor = onDeviceFigures().speed();
    metrics.downloadMB = 0; // built in
    metrics.languages = onDeviceFigures().languages();
    return metrics;
}

// ---- Rows ----

EngineSpec row(std::string id, std::string name, std::string vendor, EngineRole role, EngineStatus status,
               EngineMetrics metrics, std::string note, std::optional<std::string> repo = std::nullopt)
{
    return EngineSpec{std::move(id), std::move(name),    std::move(vendor), role,
                      status,        std::move(metrics), std::move(note),   std::move(repo)};
}

EngineMetrics languagesOnly(std::optional<std::int64_t> languages)
{
    EngineMetrics metrics;
    metrics.languages = languages;
    return metrics;
}

// The dictation rows with the on-device row's figures left empty: they are measured when a row is handed out.
const std::vector<EngineSpec>& dictationRows()
{
    using enum EngineStatus;
    constexpr EngineRole d = EngineRole::dictation;
    static const std::vector<EngineSpec> rows = {
        // The id stays the stored preference value; on this system the built-in recogniser is PocketSphinx.
        row("apple-on-device", "PocketSphinx", "CMU Sphinx, Debian's US English model", d, installed, {},
            "Built in, no download: PocketSphinx with Debian's US English model. Weakest on names and jargon — "
            "that is what the rewrite and dictionary stages are for."),
        row("server-transcription", "Whisper via local server", "mlx_audio / whisper.cpp", d, installable,
            languagesOnly(99),
            "Runs on this computer, nothing uploaded. Needs the server started once; Orvane finds it on 127.0.0.1:8020 "
            "and stops offering it if it is not there."),
        row("whisper-large-v3-turbo", "Whisper Large v3 Turbo", "OpenAI / whisper.cpp", d, installable,
            facts("whisper-large-v3-turbo", 99),
            "The default: 97% of words correct on this computer at 33× real time, for 1.6 GB of weights and 1.8 GB of "
            "memory.",
            "mlx-community/whisper-large-v3-turbo"),
        row("whisper-small-en", "Whisper Small EN", "OpenAI / whisper.cpp", d, installable,
            facts("whisper-small-en", 1), "Same path as Turbo, smaller and faster, English only.",
            "mlx-community/whisper-small.en-mlx"),
        row("parakeet-tdt-v3", "Parakeet TDT v3", "NVIDIA (Core ML)", d, planned, facts("parakeet-tdt-v3", 25),
            "Runs on the Neural Engine. Needs a Core ML conversion step before it can ship."),
        row("parakeet-unified", "Parakeet Unified 0.6B", "NVIDIA (Core ML)", d, planned, facts("parakeet-unified", 1),
            "English only, and the only Parakeet that punctuates and capitalises by itself."),
        row("parakeet-tdt-ctc-110m", "Parakeet TDT-CTC 110M", "NVIDIA (Core ML)", d, planned,
            facts("parakeet-tdt-ctc-110m", 1),
            "The tiny one: built for machines where the bigger models would not fit."),
        row("voxtral-small-24b", "Voxtral Small 24B", "Mistral (MLX)", d, planned, facts("voxtral-small-24b", 8),
            "The most accurate open model that fits on one computer: about 13 GB at 4-bit, so it is the choice for a "
            "32 GB "
            "machine, not the default. The headline accuracy figure comes from this row."),
        row("granite-speech-4.1-2b", "Granite Speech 4.1 2B", "IBM (MLX)", d, planned,
            facts("granite-speech-4.1-2b", 6),
            "Top of the open leaderboard at a fifth of Voxtral's memory, and it punctuates and capitalises by "
            "itself. Next model to wire up."),
        row("qwen3-asr-1.7b", "Qwen3-ASR 1.7B", "Alibaba (MLX)", d, planned, facts("qwen3-asr-1.7b", 52),
            "Widest language coverage in the pack, and it takes vocabulary hints natively."),
        row("qwen3-asr-0.6b", "Qwen3-ASR 0.6B", "Alibaba (MLX)", d, planned, facts("qwen3-asr-0.6b", 52),
            "Same languages as the 1.7B, much smaller, less accurate on hard audio."),
        row("voxtral-mini", "Voxtral Mini 4B Realtime", "Mistral (MLX)", d, planned, facts("voxtral-mini", 8),
            "Apache 2.0, built for streaming, and the heaviest model in the pack to keep resident."),
        row("moonshine-base", "Moonshine Base", "Useful Sensors", d, planned, facts("moonshine-base", 1),
            "English, tiny, and fast on short utterances rather than long ones."),
        row("nemotron-asr", "Nemotron ASR 600M", "NVIDIA", d, planned, facts("nemotron-asr", 40),
            "Streaming transducer: text appears while you speak instead of after you stop."),
        row("cactus-needle-whistle", "Cactus Whistle (Needle 3)", "Cactus Compute", d, planned,
            facts("cactus-needle-whistle", 1),
            "17 MB, seven European languages, CPU only. Weaker than the Whisper models here (4.31% vendor-reported "
            "on test-clean), so it is a candidate for a tiny build rather than the default."),
    };
    return rows;
}

const std::vector<EngineSpec>& rewriteRows()
{
    using enum EngineStatus;
    constexpr EngineRole r = EngineRole::rewrite;
    static const std::vector<EngineSpec> rows = {
        row("rules-only", "Rules only", "Orvane", r, installed, {},
            "Filler removal, spoken punctuation, dictionary and capitalization. No model, no latency."),
        row("apple-foundation-models", "Apple Foundation Models", "Apple", r, planned, {},
            "On-device system model, nothing leaves this computer. Availability varies by machine and OS."),
        row("server-rewrite", "Local model via server", "mlx_lm / any OpenAI-compatible server", r, installable, {},
            "Cleans punctuation, names and fillers without changing your wording. Swap the model by restarting the "
            "server with a different --model; Orvane does not care which one."),
        row("qwen3-1.7b", "Qwen3 1.7B Instruct", "Alibaba / MLX", r, installable, languagesOnly(30),
            "Small enough to stay interactive on this class of machine. Needs an MLX runtime and a prompt contract."),
        row("llama-3.2-3b", "Llama 3.2 3B Instruct", "Meta / MLX", r, installable, languagesOnly(8),
            "Better edits, more memory and latency. Only worth it once the small model is measured."),
    };
    return rows;
}

// A row as handed out: the on-device row with its measured figures, every other row as it is.
EngineSpec handedOut(const EngineSpec& spec)
{
    EngineSpec copy = spec;
    if (copy.id == onDeviceID)
        copy.metrics = measuredAppleMetrics();
    return copy;
}

// ---- JSON ----

template <class E> std::optional<E> decodeCase(const nlohmann::json& json)
{
    if (!json.is_string())
        return std::nullopt;
    return caseNamed<E>(json.get_ref<const std::string&>());
}

std::optional<std::int64_t> decodeInteger(const nlohmann::json& json)
{
    if (json.is_number_unsigned()) {
        const auto value = json.get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(value);
    }
    if (json.is_number_integer())
        return json.get<std::int64_t>();
    return std::nullopt;
}

// Reads an optional member: true when it is absent, null, or of the right form (stored in `out`).
template <class T, class Decode>
bool decodeOptional(const nlohmann::json& object, const char* key, std::optional<T>& out, Decode decode)
{
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return true;
    out = decode(*it);
    return out.has_value();
}

std::optional<std::string> decodeString(const nlohmann::json& json)
{
    if (!json.is_string())
        return std::nullopt;
    return json.get<std::string>();
}

std::optional<double> decodeDouble(const nlohmann::json& json)
{
    if (!json.is_number())
        return std::nullopt;
    return json.get<double>();
}

} // namespace

nlohmann::json toJSON(const EngineMetrics& metrics)
{
    nlohmann::json json = nlohmann::json::object();
    if (metrics.wordErrorRate)
        json["wordErrorRate"] = *metrics.wordErrorRate;
    if (metrics.realtimeFactor)
        json["realtimeFactor"] = *metrics.realtimeFactor;
    if (metrics.memoryMB)
        json["memoryMB"] = *metrics.memoryMB;
    if (metrics.downloadMB)
        json["downloadMB"] = *metrics.downloadMB;
    if (metrics.languages)
        json["languages"] = *metrics.languages;
    json["sources"] = metrics.sources;
    return json;
}

nlohmann::json toJSON(const EngineSpec& spec)
{
    nlohmann::json json = {
        {"id", spec.id},
        {"name", spec.name},
        {"vendor", spec.vendor},
        {"role", caseName(spec.role)},
        {"status", caseName(spec.status)},
        {"metrics", toJSON(spec.metrics)},
        {"note", spec.note},
    };
    if (spec.repo)
        json["repo"] = *spec.repo;
    return json;
}

std::optional<EngineMetrics> decodeEngineMetrics(const nlohmann::json& json)
{
    if (!json.is_object())
        return std::nullopt;
    EngineMetrics metrics;
    if (!decodeOptional(json, "wordErrorRate", metrics.wordErrorRate, decodeDouble) ||
        !decodeOptional(json, "realtimeFactor", metrics.realtimeFactor, decodeDouble) ||
        !decodeOptional(json, "memoryMB", metrics.memoryMB, decodeInteger) ||
        !decodeOptional(json, "downloadMB", metrics.downloadMB, decodeInteger) ||
        !decodeOptional(json, "languages", metrics.languages, decodeInteger))
        return std::nullopt;
    auto sources = json.find("sources");
    if (sources == json.end() || !sources->is_object())
        return std::nullopt;
    for (const auto& [key, value] : sources->items()) {
        if (!value.is_string())
            return std::nullopt;
        metrics.sources[key] = value.get<std::string>();
    }
    return metrics;
}

std::optional<EngineSpec> decodeEngineSpec(const nlohmann::json& json)
{
    if (!json.is_object())
        return std::nullopt;
    auto member = [&json](const char* key) -> const nlohmann::json* {
        auto it = json.find(key);
        return it == json.end() ? nullptr : &*it;
    };
    const nlohmann::json* id = member("id");
    const nlohmann::json* name = member("name");
    const nlohmann::json* vendor = member("vendor");
    const nlohmann::json* note = member("note");
    const nlohmann::json* role = member("role");
    const nlohmann::json* status = member("status");
    const nlohmann::json* metrics = member("metrics");
    for (const nlohmann::json* text : {id, name, vendor, note})
        if (!text || !text->is_string())
            return std::nullopt;
    if (!role || !status || !metrics)
        return std::nullopt;
    EngineSpec spec;
    spec.id = id->get<std::string>();
    spec.name = name->get<std::string>();
    spec.vendor = vendor->get<std::string>();
    spec.note = note->get<std::string>();
    const auto decodedRole = decodeCase<EngineRole>(*role);
    const auto decodedStatus = decodeCase<EngineStatus>(*status);
    auto decodedMetrics = decodeEngineMetrics(*metrics);
    if (!decodedRole || !decodedStatus || !decodedMetrics)
        return std::nullopt;
    spec.role = *decodedRole;
    spec.status = *decodedStatus;
    spec.metrics = std::move(*decodedMetrics);
    if (!decodeOptional(json, "repo", spec.repo, decodeString))
        return std::nullopt;
    return spec;
}

namespace EngineCatalog {

const std::map<std::string, std::string, std::less<>>& metricsIDs()
{
    // Both Parakeet rows show the unified 0.6B model's figures; there are none of a 110M model of its own.
    static const std::map<std::string, std::string, std::less<>> ids = {
        {"parakeet-unified", "parakeet-unified-0.6b"},
        {"parakeet-tdt-ctc-110m", "parakeet-unified-0.6b"},
    };
    return ids;
}

std::vector<EngineSpec> dictationEngines()
{
    std::vector<EngineSpec> rows;
    rows.reserve(dictationRows().size());
    for (const EngineSpec& spec : dictationRows())
        rows.push_back(handedOut(spec));
    return rows;
}

std::vector<EngineSpec> rewriteModels()
{
    return rewriteRows();
}

std::optional<EngineSpec> engine(std::string_view id)
{
    for (const auto* rows : {&dictationRows(), &rewriteRows()}) {
        auto it = std::find_if(rows->begin(), rows->end(), [id](const EngineSpec& spec) { return spec.id == id; });
        if (it != rows->end())
            return handedOut(*it);
    }
    return std::nullopt;
}

std::string defaultEngine(const std::optional<std::string>& served)
{
    if (!served)
        return std::string(onDeviceID);
    for (const EngineSpec& spec : dictationRows()) {
        // A planned row that lists the repository is passed over: nothing can serve it yet.
        if (spec.repo && *spec.repo == *served && spec.status != EngineStatus::planned)
            return "server-transcription"; // the local-server row serves the model, not the matching row
    }
    return std::string(onDeviceID);
}

} // namespace EngineCatalog

} // namespace orvane
