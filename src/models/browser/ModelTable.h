#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundations/CaseNames.h"
#include "foundations/kit/Binding.h"
#include "models/EngineCatalog.h"
#include "models/ModelInstall.h"

namespace orvane {

namespace platform {
class MainLoop;
class Timer;
} // namespace platform

// The model browser apart from its drawing: the table of the catalogue rows of one role with their
// figures, how they are filtered and ordered, the live state of the local servers and of model
// downloads, and the download and activation of a model on the transcription server. ModelTableView
// draws it and hands it the user's clicks.
//
// Threads. The state lives on the main thread and changes only there; `changed` is called there after
// every change. The catalogue load, the server probes, the install requests and the blocking steps of an
// activation run on threads of their own, each with a copy of what it needs; their answers come back to
// the main thread, where they are merged, and are dropped when the table has gone meanwhile (the tasks
// hold it weakly). One refresh of each kind runs at a time for the timers (a tick that finds one under
// way does nothing); every refresh carries a generation, and only the answer of the newest one is
// merged, so an older, slower answer never overwrites a newer state.
//
// The chosen engine leaves the table only through `selected` and `onSelect`; it stores no preference.
class ModelTable : public std::enable_shared_from_this<ModelTable> {
public:
    enum class Column { model, wer, rtf, memory, size, languages, status };
    enum class Filter { all, ready, installable, planned };
    using InstallState = ModelInstall::InstallState;
    using Phase = InstallState::Phase;
    using OnSelect = std::function<void(const std::string&)>;

    // ---- the column vocabulary ----

    // "MODEL", "WER", "RTF", "MEMORY", "SIZE", "LANGS", "STATUS".
    static std::string_view title(Column column);
    // What the column shows, for its header tooltip.
    static std::string_view explanation(Column column);
    // The header tooltip: the explanation, then " Click to sort by <title in lower case>."
    static std::string sortHint(Column column);
    // The tooltip of a cell that reads `text` for that figure (none: not measured).
    static std::string reading(Column column, std::string_view text, std::optional<double> figure);
    // A row's figure for a column; none for model and status, and for a figure never measured.
    static std::optional<double> number(const EngineSpec& engine, Column column);
    // The filter chips' titles: "ALL", "READY", "INSTALLABLE", "PLANNED".
    static std::string_view title(Filter filter);
    // The lines "<column title> — <where the figure comes from>" of the figures a row has, in column order.
    static std::vector<std::string> sourceLines(const EngineSpec& engine);
    // The id a click on the row chooses: its own, or "server-transcription" (the engine that serves it)
    // for a row with a model repository.
    static std::string standsFor(const EngineSpec& engine);

    // The least and greatest figure of a column among `rows`, when the colour scale applies there: at
    // least two rows have a figure and they are not all the same.
    struct Range {
        double least = 0;
        double greatest = 0;
    };
    static std::optional<Range> range(const std::vector<const EngineSpec*>& rows, Column column);
    // Where a figure stands on the colour scale of that range: 0 for the best figure (the least, or the most
    // languages) to 1 for the worst.
    static double scalePosition(const Range& range, Column column, double value);

    // ---- the view state and what is derived from it ----

    // What the trailing slot of a row with a repository shows.
    enum class Control { progress, active, activate, download };

    struct State {
        Column sort = Column::model;
        bool ascending = true;
        Filter filter = Filter::all;
        std::map<std::string, EngineStatus> liveStatus; // probed status of the local-server rows
        std::vector<EngineSpec> engines;                // the catalogue list of the role, once loaded
        std::optional<std::string> served;              // the model the transcription server reported
        std::map<std::string, InstallState> installs;   // the last reported install state per row id
        std::optional<std::string> busy;                // the row whose download or activation runs
        // Why the last activation of a repository failed, until it is tried again.
        std::map<std::string, std::string> activationFailures;

        // A row with a repository is installed exactly when the server serves that repository; any other
        // row has its probed status, else its catalogue status.
        EngineStatus status(const EngineSpec& engine) const;
        // Whether a is listed before b under the sort column and direction.
        bool precedes(const EngineSpec& a, const EngineSpec& b) const;
        // The engines the filter keeps, in display order; they point into `engines`.
        std::vector<const EngineSpec*> rows() const;
        // The entry of `engines` (not of the filtered rows) whose id is `selected`.
        const EngineSpec* selectedEngine(std::string_view selected) const;
        const EngineSpec* engine(std::string_view id) const;
        // A click on a column title: the sort column flips its direction; another column becomes the sort
        // column, ascending, except languages, which starts with the most.
        void clickTitle(Column column);

        // The row's install state, if any.
        const InstallState* install(const EngineSpec& engine) const;
        Control control(const EngineSpec& engine) const;
        // The titles of the two buttons of a row.
        std::string activateTitle(const EngineSpec& engine, bool dictationInFlight) const;
        std::string downloadTitle(const EngineSpec& engine) const;
        // The server's error text under RETRY DOWNLOAD, when it gave one; under ACTIVATE, why the last
        // activation of the row failed.
        std::optional<std::string> errorText(const EngineSpec& engine) const;
        // Every DOWNLOAD and ACTIVATE button is disabled while any row is busy.
        bool buttonsEnabled() const { return !busy.has_value(); }
    };

    // "DOWNLOADING…" without a total, else "DOWNLOADING <percent>%".
    static std::string progressLabel(const InstallState* install);
    // bytes / total within 0 ... 1.
    static double progressValue(const InstallState& install);

    // ---- constants ----

    static constexpr double probeInterval = 15;    // probes and install refresh while shown
    static constexpr double progressInterval = 1;  // install refresh while busy or downloading
    static constexpr double probeMaxAge = 30;      // a probe younger than this is reused
    static constexpr double servedTimeout = 2;     // the served-model question
    static constexpr double installGetTimeout = 6; // the install state of one repository
    static constexpr double installPostTimeout = 10;
    static constexpr double downloadStartTimeout = 25;
    static constexpr double activationStartTimeout = 30;
    static constexpr double stopWaitTimeout = 3; // for the stopped server to exit before the next probe
    static constexpr double idleCheckInterval = 0.4;
    // The first model of a server started for a download.
    static constexpr std::string_view downloadModel = "mlx-community/whisper-large-v3-turbo";
    static constexpr std::string_view olderServerError =
        "The transcription server on port 8020 is from an older version of Orvane. Quit it, then press DOWNLOAD "
        "again.";

    // ---- the table ----

    static std::shared_ptr<ModelTable> create(EngineRole role, Binding<std::string> selected, OnSelect onSelect);
    ~ModelTable();
    ModelTable(const ModelTable&) = delete;
    ModelTable& operator=(const ModelTable&) = delete;

    EngineRole role() const { return m_role; }
    const State& state() const { return m_state; }
    // The chosen engine id, read from the binding now.
    std::string selected() const;
    // The display rows of the state now.
    std::vector<const EngineSpec*> rows() const { return m_state.rows(); }

    // Called on the main thread after every change of the state (and while an activation waits for a
    // dictation to end, whose title follows it).
    std::function<void()> changed;

    // The header and the rows.
    void setFilter(Filter filter);
    void clickTitle(Column column);
    // A click on a row: when the row is installed, writes the id it stands for to `selected` and calls
    // `onSelect` with it; otherwise nothing.
    void pick(const EngineSpec& engine);
    // DOWNLOAD and ACTIVATE of the row with that id; nothing while any row is busy or for a row without a
    // repository.
    void download(const std::string& id);
    void activate(const std::string& id);

    // The view came on screen: loads the catalogue once (then probes) and starts the 15 s and 1 s timers.
    // The view left the screen: the timers stop. Main thread.
    void appeared();
    void disappeared();
    bool isShown() const { return m_shown; }

    // The refresh steps: the catalogue load (once) followed by a probe; a probe of the local servers; a
    // refresh of `served` and of the install states.
    void reload();
    void probeServers();
    void refreshInstallStates();

    // Runs `work` on the main thread once no dictation is in flight, looking again every 0.4 s; `waiting`
    // is called at each look that finds one.
    static void whenIdle(std::function<void()> work, std::function<void()> waiting = nullptr);

    // For tests: the count of tasks on other threads that have not handed their answer to the main loop
    // yet. It outlives the table, so that a test can wait for the tasks of a table that has gone.
    std::shared_ptr<const std::atomic<int>> tasks() const { return m_tasks; }

private:
    ModelTable(EngineRole role, Binding<std::string> selected, OnSelect onSelect);

    // How a task reaches back: the table weakly, the main loop it was started from, the task count.
    struct Hand {
        std::weak_ptr<ModelTable> table;
        std::shared_ptr<platform::MainLoop> loop;
        std::shared_ptr<std::atomic<int>> tasks;

        // Runs fn on a thread of its own.
        void offMain(std::function<void()> fn) const;
        // Runs fn on the main thread in a later turn, when the table is still there.
        void toMain(std::function<void(ModelTable&)> fn) const;
    };
    Hand hand();
    void notify();
    std::string transcriptionURL() const;

    void loaded(std::vector<EngineSpec> engines);
    void probed(std::uint64_t generation, std::map<std::string, EngineStatus> statuses);
    void refreshed(std::uint64_t generation, std::optional<std::string> served,
                   std::map<std::string, InstallState> states);
    void tick();
    void progressTick();

    // Marks the row busy when nothing is and it has a repository, and gives that repository.
    std::optional<std::string> beginBusy(const std::string& id);
    void startDownload(const std::string& id, const std::string& repo);
    void downloaded(const std::string& id, std::optional<InstallState> state);
    void activateWhenIdle(const std::string& repo);
    void startForActivation(const std::string& repo);
    // `failure`: why the server does not serve `repo` now; nothing when it does.
    void activated(const std::string& repo, std::optional<std::string> failure);
    void endBusy();

    const EngineRole m_role;
    Binding<std::string> m_selected;
    OnSelect m_onSelect;
    State m_state;

    bool m_shown = false;
    bool m_loading = false;
    std::shared_ptr<platform::Timer> m_probeTimer;
    std::shared_ptr<platform::Timer> m_progressTimer;
    std::uint64_t m_probeGeneration = 0;
    std::uint64_t m_installGeneration = 0;
    int m_probesUnderway = 0;
    int m_refreshesUnderway = 0;
    std::shared_ptr<std::atomic<int>> m_tasks = std::make_shared<std::atomic<int>>(0);
};

template <>
inline constexpr std::array<std::string_view, 7> caseNames<ModelTable::Column> = {
    "model", "wer", "rtf", "memory", "size", "languages", "status"};
template <>
inline constexpr std::array<std::string_view, 4> caseNames<ModelTable::Filter> = {"all", "ready", "installable",
                                                                                  "planned"};

} // namespace orvane
