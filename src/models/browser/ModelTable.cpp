// The browser's vocabulary and what it derives from its state: titles and tooltips, the status of a
// row, filtering and ordering, the colour scale, source lines and the controls of a repository row.
#include "models/browser/ModelTable.h"

#include <algorithm>

#include "models/browser/MetricScale.h"
#include "platform/Text.h"

namespace orvane {

namespace {

using Column = ModelTable::Column;

constexpr std::array<Column, 5> figureColumns = {Column::wer, Column::rtf, Column::memory, Column::size,
                                                 Column::languages};

std::optional<double> toDouble(const std::optional<std::int64_t>& value)
{
    if (!value)
        return std::nullopt;
    return static_cast<double>(*value);
}

// The catalogue field a figure column shows, under which its source is recorded.
std::string_view fieldName(Column column)
{
    switch (column) {
    case Column::wer:
        return "wordErrorRate";
    case Column::rtf:
        return "realtimeFactor";
    case Column::memory:
        return "memoryMB";
    case Column::size:
        return "downloadMB";
    case Column::languages:
        return "languages";
    case Column::model:
    case Column::status:
        break;
    }
    return {};
}

bool nameOrder(const EngineSpec& a, const EngineSpec& b)
{
    return platform::Text::compareLocalized(a.name, b.name) < 0;
}

} // namespace

// ---- the column vocabulary ----

std::string_view ModelTable::title(Column column)
{
    static constexpr std::array<std::string_view, 7> titles = {"MODEL", "WER",   "RTF",   "MEMORY",
                                                               "SIZE",  "LANGS", "STATUS"};
    return titles[static_cast<std::size_t>(column)];
}

std::string_view ModelTable::explanation(Column column)
{
    switch (column) {
    case Column::model:
        return "The model, and who built it. The dot marks the one your dictations use.";
    case Column::wer:
        return "Word error rate — the share of words that come out wrong, in percent. Lower is better. A dash "
               "means it was never measured on this machine.";
    case Column::rtf:
        return "Real-time factor — seconds of work per second of audio. 0.20 means a one-minute dictation is "
               "ready in about twelve seconds. Under 1.00 is faster than real time.";
    case Column::memory:
        return "Memory the model holds while it runs, in MB or GB.";
    case Column::size:
        return "How much the model takes on disk, in MB or GB. “built in” comes with Orvane.";
    case Column::languages:
        return "How many languages the model lists. This one comes from the model card, not from a test here.";
    case Column::status:
        return "READY works now, DOWNLOAD fetches the weights, ACTIVATE starts a downloaded model, PLANNED is "
               "not wired up yet.";
    }
    return {};
}

std::string ModelTable::sortHint(Column column)
{
    return std::string(explanation(column)) + " Click to sort by " + platform::Text::lower(title(column)) + ".";
}

std::string ModelTable::reading(Column column, std::string_view text, std::optional<double> figure)
{
    const std::string shown(text);
    switch (column) {
    case Column::model:
    case Column::status:
        return std::string(explanation(column));
    case Column::wer:
        if (!figure)
            return "Word error rate not measured on this machine yet. A dash is not zero errors.";
        return "Word error rate " + shown + ": " + MetricScale::fixed(*figure, 1) +
               " words wrong in every 100. Lower is better.";
    case Column::rtf:
        if (!figure)
            return "Not timed on this machine yet, so there is no speed to show.";
        return "Real-time factor " + shown + ": " + MetricScale::rtfWords(*figure) + ". Lower is better.";
    case Column::memory:
        if (!figure)
            return "Memory use not recorded for this model yet.";
        return "Memory " + shown + " while the model runs.";
    case Column::size:
        if (!figure)
            return "Download size not recorded for this model yet.";
        if (*figure == 0)
            return "Comes with Orvane, so there is nothing to download.";
        return "Download " + shown + " of weights and processor files.";
    case Column::languages:
        if (!figure)
            return "Language count not recorded for this model yet.";
        return shown + " languages, from the model card.";
    }
    return {};
}

std::optional<double> ModelTable::number(const EngineSpec& engine, Column column)
{
    const EngineMetrics& m = engine.metrics;
    switch (column) {
    case Column::wer:
        return m.wordErrorRate;
    case Column::rtf:
        return m.realtimeFactor;
    case Column::memory:
        return toDouble(m.memoryMB);
    case Column::size:
        return toDouble(m.downloadMB);
    case Column::languages:
        return toDouble(m.languages);
    case Column::model:
    case Column::status:
        break;
    }
    return std::nullopt;
}

std::string_view ModelTable::title(Filter filter)
{
    static constexpr std::array<std::string_view, 4> titles = {"ALL", "READY", "INSTALLABLE", "PLANNED"};
    return titles[static_cast<std::size_t>(filter)];
}

std::vector<std::string> ModelTable::sourceLines(const EngineSpec& engine)
{
    std::vector<std::string> lines;
    for (const Column column : figureColumns) {
        const auto figure = number(engine, column);
        if (!figure)
            continue;
        std::string source;
        if (const auto it = engine.metrics.sources.find(std::string(fieldName(column)));
            it != engine.metrics.sources.end())
            source = it->second;
        else if (column == Column::languages)
            source = "published model card";
        else if (column == Column::size && *figure == 0)
            source = "comes with Orvane";
        else
            source = "measured on this machine";
        lines.push_back(std::string(title(column)) + " — " + source);
    }
    return lines;
}

std::string ModelTable::standsFor(const EngineSpec& engine)
{
    return engine.repo ? std::string("server-transcription") : engine.id;
}

std::optional<ModelTable::Range> ModelTable::range(const std::vector<const EngineSpec*>& rows, Column column)
{
    std::optional<Range> found;
    int count = 0;
    for (const EngineSpec* row : rows) {
        const auto figure = number(*row, column);
        if (!figure)
            continue;
        ++count;
        if (!found)
            found = Range{*figure, *figure};
        found->least = std::min(found->least, *figure);
        found->greatest = std::max(found->greatest, *figure);
    }
    if (count < 2 || !(found->least < found->greatest))
        return std::nullopt;
    return found;
}

double ModelTable::scalePosition(const Range& range, Column column, double value)
{
    const double t = (value - range.least) / (range.greatest - range.least);
    return column == Column::languages ? 1 - t : t;
}

// ---- the state ----

EngineStatus ModelTable::State::status(const EngineSpec& engine) const
{
    if (engine.repo)
        return served && *served == *engine.repo ? EngineStatus::installed : EngineStatus::installable;
    if (const auto it = liveStatus.find(engine.id); it != liveStatus.end())
        return it->second;
    return engine.status;
}

bool ModelTable::State::precedes(const EngineSpec& a, const EngineSpec& b) const
{
    switch (sort) {
    case Column::model:
        return nameOrder(a, b); // names always ascend, whatever the direction
    case Column::status: {
        const std::string_view x = caseName(a.status), y = caseName(b.status);
        if (x == y)
            return nameOrder(a, b);
        return ascending ? x < y : y < x;
    }
    case Column::wer:
    case Column::rtf:
    case Column::memory:
    case Column::size:
    case Column::languages:
        break;
    }
    const auto x = number(a, sort), y = number(b, sort);
    if (!x && !y)
        return nameOrder(a, b);
    if (!x || !y)
        return x.has_value(); // rows without the figure come last in either direction
    if (*x == *y)
        return nameOrder(a, b);
    return ascending ? *x < *y : *x > *y;
}

std::vector<const EngineSpec*> ModelTable::State::rows() const
{
    std::vector<const EngineSpec*> kept;
    kept.reserve(engines.size());
    for (const EngineSpec& engine : engines) {
        const EngineStatus s = status(engine);
        const bool keep = filter == Filter::all || (filter == Filter::ready && s == EngineStatus::installed) ||
                          (filter == Filter::installable && s == EngineStatus::installable) ||
                          (filter == Filter::planned && s == EngineStatus::planned);
        if (keep)
            kept.push_back(&engine);
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [this](const EngineSpec* a, const EngineSpec* b) { return precedes(*a, *b); });
    return kept;
}

const EngineSpec* ModelTable::State::engine(std::string_view id) const
{
    const auto it = std::find_if(engines.begin(), engines.end(), [id](const EngineSpec& e) { return e.id == id; });
    return it == engines.end() ? nullptr : &*it;
}

const EngineSpec* ModelTable::State::selectedEngine(std::string_view selected) const
{
    return engine(selected);
}

void ModelTable::State::clickTitle(Column column)
{
    if (column == sort) {
        ascending = !ascending;
        return;
    }
    sort = column;
    ascending = column != Column::languages;
}

const ModelTable::InstallState* ModelTable::State::install(const EngineSpec& engine) const
{
    const auto it = installs.find(engine.id);
    return it == installs.end() ? nullptr : &it->second;
}

ModelTable::Control ModelTable::State::control(const EngineSpec& engine) const
{
    const InstallState* state = install(engine);
    if (state && state->phase == Phase::downloading)
        return Control::progress;
    if (state && state->phase == Phase::ready)
        return served && engine.repo && *served == *engine.repo ? Control::active : Control::activate;
    return Control::download;
}

std::string ModelTable::State::activateTitle(const EngineSpec& engine, bool dictationInFlight) const
{
    if (busy != engine.id)
        return "ACTIVATE";
    return dictationInFlight ? "AFTER THIS DICTATION…" : "STARTING…";
}

std::string ModelTable::State::downloadTitle(const EngineSpec& engine) const
{
    if (busy == engine.id)
        return "ASKING…";
    const InstallState* state = install(engine);
    return state && state->phase == Phase::failed ? "RETRY DOWNLOAD" : "DOWNLOAD";
}

std::optional<std::string> ModelTable::State::errorText(const EngineSpec& engine) const
{
    if (control(engine) == Control::activate && engine.repo) {
        const auto failure = activationFailures.find(*engine.repo);
        return failure == activationFailures.end() ? std::nullopt : std::optional(failure->second);
    }
    const InstallState* state = install(engine);
    if (!state || state->phase != Phase::failed || !state->error || state->error->empty())
        return std::nullopt;
    return state->error;
}

std::string ModelTable::progressLabel(const InstallState* install)
{
    if (!install || install->total < 1)
        return "DOWNLOADING…";
    return "DOWNLOADING " + std::to_string(MetricScale::rounded(progressValue(*install) * 100)) + "%";
}

double ModelTable::progressValue(const InstallState& install)
{
    if (install.total < 1)
        return 0;
    return std::clamp(static_cast<double>(install.bytes) / static_cast<double>(install.total), 0.0, 1.0);
}

} // namespace orvane
