// The browser's life on screen and its background refresh: the catalogue load, the probes of the local
// servers, the install states of the repository rows, and the header's and rows' clicks.
#include "models/browser/ModelTable.h"

#include <system_error>
#include <thread>

#include "dictation/LocalServer.h"
#include "foundations/Log.h"
#include "platform/Platform.h"

namespace orvane {

namespace {

constexpr std::string_view serverStoppedError = "the local server stopped";

} // namespace

// ---- tasks ----

void ModelTable::Hand::offMain(std::function<void()> fn) const
{
    ++*tasks;
    auto run = [fn = std::move(fn), tasks = tasks] {
        fn();
        --*tasks; // after fn has handed its answer to the main loop
    };
    try {
        std::thread(run).detach();
    } catch (const std::system_error&) {
        run(); // no thread to spare: every step is bounded by its time-out
    }
}

void ModelTable::Hand::toMain(std::function<void(ModelTable&)> fn) const
{
    loop->post([table = table, fn = std::move(fn)] {
        if (const auto self = table.lock())
            fn(*self);
    });
}

ModelTable::Hand ModelTable::hand()
{
    return Hand{weak_from_this(), platform::services().mainLoop, m_tasks};
}

// ---- the table ----

ModelTable::ModelTable(EngineRole role, Binding<std::string> selected, OnSelect onSelect)
    : m_role(role), m_selected(std::move(selected)), m_onSelect(std::move(onSelect))
{}

std::shared_ptr<ModelTable> ModelTable::create(EngineRole role, Binding<std::string> selected, OnSelect onSelect)
{
    return std::shared_ptr<ModelTable>(new ModelTable(role, std::move(selected), std::move(onSelect)));
}

ModelTable::~ModelTable()
{
    disappeared();
}

std::string ModelTable::selected() const
{
    return m_selected.get ? m_selected.get() : std::string();
}

void ModelTable::notify()
{
    if (changed)
        changed();
}

std::string ModelTable::transcriptionURL() const
{
    return LocalServer::baseURL(LocalServer::transcription());
}

void ModelTable::setFilter(Filter filter)
{
    m_state.filter = filter;
    notify();
}

void ModelTable::clickTitle(Column column)
{
    m_state.clickTitle(column);
    notify();
}

void ModelTable::pick(const EngineSpec& engine)
{
    if (m_state.status(engine) != EngineStatus::installed)
        return;
    const std::string id = standsFor(engine);
    if (m_selected.set)
        m_selected.set(id);
    if (m_onSelect)
        m_onSelect(id);
    notify();
}

// ---- on screen ----

void ModelTable::appeared()
{
    if (m_shown)
        return;
    m_shown = true;
    reload();
    const auto every = [weak = weak_from_this()](double seconds, void (ModelTable::*step)()) {
        return platform::mainLoop().startTimer(
            seconds,
            [weak, step] {
                if (const auto self = weak.lock())
                    (*self.*step)();
            },
            true);
    };
    m_probeTimer = every(probeInterval, &ModelTable::tick);
    m_progressTimer = every(progressInterval, &ModelTable::progressTick);
}

void ModelTable::disappeared()
{
    m_shown = false;
    for (auto* timer : {&m_probeTimer, &m_progressTimer}) {
        if (*timer)
            (*timer)->invalidate();
        timer->reset();
    }
}

void ModelTable::tick()
{
    if (m_probesUnderway == 0)
        probeServers();
    if (m_refreshesUnderway == 0)
        refreshInstallStates();
}

void ModelTable::progressTick()
{
    bool downloading = false;
    for (const auto& [id, install] : m_state.installs)
        downloading = downloading || install.phase == Phase::downloading;
    if ((m_state.busy || downloading) && m_refreshesUnderway == 0)
        refreshInstallStates();
}

// ---- the refresh steps ----

void ModelTable::reload()
{
    if (!m_state.engines.empty()) {
        probeServers();
        return;
    }
    if (m_loading)
        return; // the load under way probes when it ends
    m_loading = true;
    const Hand h = hand();
    h.offMain([h, role = m_role] {
        auto engines = role == EngineRole::rewrite ? EngineCatalog::rewriteModels() : EngineCatalog::dictationEngines();
        h.toMain([engines = std::move(engines)](ModelTable& table) mutable { table.loaded(std::move(engines)); });
    });
}

void ModelTable::loaded(std::vector<EngineSpec> engines)
{
    m_loading = false;
    if (m_state.engines.empty()) {
        m_state.engines = std::move(engines);
        notify();
    }
    probeServers();
}

void ModelTable::probeServers()
{
    if (m_state.engines.empty())
        return;
    std::vector<std::string> servers;
    for (const EngineSpec& engine : m_state.engines)
        if (LocalServer::endpoint(engine.id))
            servers.push_back(engine.id);
    const std::uint64_t generation = ++m_probeGeneration;
    ++m_probesUnderway;
    const Hand h = hand();
    h.offMain([h, generation, servers = std::move(servers)] {
        std::map<std::string, EngineStatus> statuses;
        for (const std::string& id : servers)
            statuses[id] =
                LocalServer::isRunning(id, probeMaxAge) ? EngineStatus::installed : EngineStatus::installable;
        h.toMain([generation, statuses = std::move(statuses)](ModelTable& table) mutable {
            table.probed(generation, std::move(statuses));
        });
    });
}

void ModelTable::probed(std::uint64_t generation, std::map<std::string, EngineStatus> statuses)
{
    --m_probesUnderway;
    if (generation != m_probeGeneration || statuses.empty())
        return;
    for (auto& [id, status] : statuses)
        m_state.liveStatus[id] = status;
    notify();
}

void ModelTable::refreshInstallStates()
{
    std::vector<std::pair<std::string, std::string>> repos; // id, repository
    for (const EngineSpec& engine : m_state.engines)
        if (engine.repo)
            repos.emplace_back(engine.id, *engine.repo);
    if (repos.empty())
        return;
    const std::uint64_t generation = ++m_installGeneration;
    ++m_refreshesUnderway;
    const Hand h = hand();
    h.offMain([h, generation, repos = std::move(repos), url = transcriptionURL()] {
        auto served = ModelInstall::servedModel(servedTimeout, url);
        std::map<std::string, InstallState> states;
        for (const auto& [id, repo] : repos)
            if (auto state = ModelInstall::request(repo, "GET", installGetTimeout, url))
                states[id] = std::move(state).value();
        h.toMain([generation, served = std::move(served), states = std::move(states)](ModelTable& table) mutable {
            table.refreshed(generation, std::move(served), std::move(states));
        });
    });
}

void ModelTable::refreshed(std::uint64_t generation, std::optional<std::string> served,
                           std::map<std::string, InstallState> states)
{
    --m_refreshesUnderway;
    if (generation != m_installGeneration)
        return; // a newer refresh, a download's reply or an activation came since it was asked
    // Neither the model list nor any install state answered: no server runs, and a download under way
    // cannot go on (nothing else would end it).
    const bool noServer = !served && states.empty();
    m_state.served = std::move(served);
    for (auto& [id, state] : states)
        m_state.installs[id] = std::move(state);
    if (noServer)
        for (auto& [id, install] : m_state.installs)
            if (install.phase == Phase::downloading) {
                const EngineSpec* engine = m_state.engine(id);
                Log::write("model download of " + (engine && engine->repo ? *engine->repo : id) +
                           " failed: " + std::string(serverStoppedError));
                install = InstallState{Phase::failed, 0, 0, std::string(serverStoppedError)};
            }
    notify();
}

} // namespace orvane
