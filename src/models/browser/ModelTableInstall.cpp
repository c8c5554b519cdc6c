// Downloading a model onto the transcription server and making it the model the server serves.
#include "models/browser/ModelTable.h"

#include "dictation/DictationController.h"
#include "dictation/LocalServer.h"
#include "foundations/Log.h"
#include "platform/Platform.h"

namespace orvane {

namespace {

const std::string transcriptionID = "server-transcription";

// A download request that got no install state back, for `reason`. A server that names the model it
// serves answers but has no install interface: it is from an older version. Any other says why its answer
// was none.
ModelTable::InstallState withoutInstallState(const std::string& url, const std::string& reason)
{
    using Phase = ModelTable::InstallState::Phase;
    if (ModelInstall::servedModel(ModelTable::servedTimeout, url))
        return {Phase::failed, 0, 0, std::string(ModelTable::olderServerError)};
    return {Phase::failed, 0, 0, "The transcription server on port 8020 gave no install state: " + reason + "."};
}

// Why an activation did not hold, from the model the server serves after it; nothing when that is `repo`.
std::optional<std::string> activationFailure(const std::string& repo, const std::optional<std::string>& served)
{
    if (served == repo)
        return std::nullopt;
    if (!served)
        return "The transcription server on port 8020 did not say which model it serves.";
    return "The transcription server on port 8020 serves " + *served + ", not this model.";
}

struct IdleWait {
    std::function<void()> work;
    std::function<void()> waiting;
};

void checkIdle(const std::shared_ptr<IdleWait>& wait)
{
    if (!DictationActivity::inFlight()) {
        wait->work();
        return;
    }
    if (wait->waiting)
        wait->waiting();
    platform::mainLoop().postAfter(ModelTable::idleCheckInterval, [wait] { checkIdle(wait); });
}

// The row's state when the server for its download could not be started, logged: the reason the pill
// gives when a dictation cannot start it either.
ModelTable::InstallState notStarted(const std::string& repo)
{
    const std::string reason = LocalServer::isServerInstalled() ? "Local server did not start — see asr-server.log"
                                                                : "Run ./tools/setup-asr.sh once";
    Log::write("model download of " + repo + " not started: " + reason);
    return {ModelTable::Phase::failed, 0, 0, reason};
}

} // namespace

void ModelTable::whenIdle(std::function<void()> work, std::function<void()> waiting)
{
    auto wait = std::make_shared<IdleWait>(IdleWait{std::move(work), std::move(waiting)});
    platform::mainLoop().post([wait] { checkIdle(wait); });
}

void ModelTable::endBusy()
{
    m_state.busy.reset();
    // What a refresh asked before this action ended is older than what the action found.
    ++m_installGeneration;
}

// ---- download ----

std::optional<std::string> ModelTable::beginBusy(const std::string& id)
{
    const EngineSpec* row = m_state.engine(id);
    if (m_state.busy || !row || !row->repo)
        return std::nullopt;
    m_state.busy = id;
    notify();
    return row->repo;
}

void ModelTable::download(const std::string& id)
{
    const auto repo = beginBusy(id);
    if (!repo)
        return;
    // The server start blocks for its probe and launch: it comes in a later turn, once ASKING… shows.
    hand().toMain([id, repo = *repo](ModelTable& table) { table.startDownload(id, repo); });
}

void ModelTable::startDownload(const std::string& id, const std::string& repo)
{
    const Hand h = hand();
    LocalServer::startServer(downloadStartTimeout, std::string(downloadModel),
                             [h, id, repo, url = transcriptionURL()](bool started) {
                                 if (!started) {
                                     h.toMain([id, repo](ModelTable& table) {
                                         table.m_state.installs[id] = notStarted(repo);
                                         table.endBusy();
                                         table.notify();
                                     });
                                     return;
                                 }
                                 h.offMain([h, id, repo, url] {
                                     auto reply = ModelInstall::request(repo, "POST", installPostTimeout, url);
                                     std::optional<InstallState> state;
                                     state = reply ? reply.value() : withoutInstallState(url, reply.error());
                                     h.toMain([id, state](ModelTable& table) { table.downloaded(id, state); });
                                 });
                             });
}

void ModelTable::downloaded(const std::string& id, std::optional<InstallState> state)
{
    if (state)
        m_state.installs[id] = *state;
    else
        m_state.installs.erase(id);
    endBusy();
    notify();
    if (state && state->phase == Phase::ready)
        activate(id);
}

// ---- activation ----

void ModelTable::activate(const std::string& id)
{
    if (const auto repo = beginBusy(id)) {
        m_state.activationFailures.erase(*repo); // this try says what it finds
        activateWhenIdle(*repo);
    }
}

void ModelTable::activateWhenIdle(const std::string& repo)
{
    const std::weak_ptr<ModelTable> weak = weak_from_this();
    whenIdle(
        [weak, repo] {
            const auto self = weak.lock();
            if (!self)
                return;
            self->notify(); // AFTER THIS DICTATION… turns to STARTING…
            auto stopped = LocalServer::stopLaunchedServerFor("to activate " + repo);
            const Hand h = self->hand();
            h.offMain([h, repo, stopped = std::move(stopped), url = self->transcriptionURL()] {
                // A server on its way out still answers, with its old model.
                LocalServer::waitForExit(stopped, stopWaitTimeout);
                LocalServer::forgetProbe(transcriptionID);
                if (LocalServer::isRunning(transcriptionID, 0)) {
                    auto failure = activationFailure(repo, ModelInstall::servedModel(servedTimeout, url));
                    h.toMain([repo, failure](ModelTable& table) { table.activated(repo, failure); });
                    return;
                }
                h.toMain([repo](ModelTable& table) { table.startForActivation(repo); });
            });
        },
        [weak] {
            if (const auto self = weak.lock())
                self->notify();
        });
}

void ModelTable::startForActivation(const std::string& repo)
{
    const Hand h = hand();
    LocalServer::startServer(activationStartTimeout, repo, [h, repo, url = transcriptionURL()](bool started) {
        if (!started) {
            h.toMain([repo](ModelTable& table) {
                table.activated(repo, "The transcription server on port 8020 could not be started with this model.");
            });
            return;
        }
        // A server that answers may still serve another model (the stand-in serves its own whatever it
        // is given): the activation holds only when it serves this one.
        h.offMain([h, repo, url] {
            auto failure = activationFailure(repo, ModelInstall::servedModel(servedTimeout, url));
            h.toMain([repo, failure](ModelTable& table) { table.activated(repo, failure); });
        });
    });
}

void ModelTable::activated(const std::string& repo, std::optional<std::string> failure)
{
    endBusy();
    if (failure)
        m_state.activationFailures[repo] = std::move(*failure);
    else
        m_state.activationFailures.erase(repo);
    if (!failure) {
        m_state.served = repo;
        if (m_selected.set)
            m_selected.set(transcriptionID);
        if (m_onSelect)
            m_onSelect(transcriptionID);
    }
    notify();
    refreshInstallStates();
}

} // namespace orvane
