#include "dictation/TextInserter.h"

#include <cstdint>
#include <memory>
#include <vector>

#include "dictation/AppFocus.h"
#include "foundations/Log.h"
#include "foundations/Prefs.h"
#include "platform/Platform.h"

namespace orvane::TextInserter {

namespace {

using Items = std::vector<platform::PasteboardItem>;

// One insertion in paste mode, carried by the scheduled steps from the first delivery to the restore.
struct PasteJob {
    std::string text;
    std::optional<platform::RunningApplication> target; // kept with the job; no step reads it
    std::optional<FocusAnchor> anchor;
    std::optional<Items> snapshot; // the clipboard before the text was written; none without an item list
    bool restoreClipboard = true;
    // The clipboard's change count right after the text was written: the restore happens only while the
    // clipboard still shows this count, that is, still holds the text.
    std::int64_t written = 0;
    std::uint64_t id = 0;
};

// The newest insertion whose restore is still to come. A later insertion that finds the clipboard
// unchanged since this one wrote its text saves this one's snapshot instead of the dictated text.
struct PendingRestore {
    std::weak_ptr<platform::Pasteboard> pasteboard;
    std::int64_t written = 0;
    std::optional<Items> snapshot;
    std::uint64_t id = 0;
};

std::optional<PendingRestore> pending;
std::uint64_t nextId = 1;

bool willRestore(const PasteJob& job)
{
    return job.restoreClipboard && job.snapshot && !job.snapshot->empty();
}

// The contents to put back later: the clipboard as it is, unless it still holds an earlier insertion's
// text waiting for its restore, in which case that insertion's saved contents.
std::optional<Items> saveClipboard(platform::Pasteboard& board)
{
    if (pending && pending->pasteboard.lock() == platform::services().pasteboard &&
        board.changeCount() == pending->written)
        return pending->snapshot;
    return board.snapshot();
}

void postPaste()
{
    // The desktop's paste chord for the focused window; modifiers the user holds are lifted around it.
    platform::keyboard().pasteChord(platform::workspace().frontWindowClass(), keyGap);
}

void restore(const PasteJob& job)
{
    if (pending && pending->id == job.id)
        pending.reset();
    if (!willRestore(job))
        return;
    auto& board = platform::pasteboard();
    if (board.changeCount() != job.written) {
        Log::write("insert: clipboard changed after the paste; keeping the new contents");
        return;
    }
    board.restore(*job.snapshot);
}

std::string flag(bool value)
{
    return value ? "true" : "false";
}

void deliver(const PasteJob& job, int attempt)
{
    auto& workspace = platform::workspace();
    const auto front = workspace.frontApplication();
    const std::string own = workspace.bundleIdentifier();
    const bool frontIsThis = !front || front->identifier.empty() || front->identifier == own;
    // On X11 the front application is the owner of the active window, so this application in front
    // always has a key window; it has none when no window is active or its owner cannot be named.
    const bool hasKeyWindow = front && front->pid == workspace.processIdentifier();

    if (frontIsThis && !hasKeyWindow && attempt < handBackAttempts) {
        const auto last = AppFocus::lastExternal();
        if (last && !AppFocus::hasTerminated(*last)) {
            Log::write("insert: orvane frontmost with no key window; handing focus back to " +
                       (last->name.empty() ? std::string("?") : last->name));
            workspace.activate(last->pid);
            platform::mainLoop().postAfter(handBackDelay, [job, attempt] { deliver(job, attempt + 1); });
            return;
        }
    }

    // The anchor is used only while its own application is in front (a running one: it is in front).
    bool focusRestored = false;
    if (front && job.anchor && front->pid == job.anchor->pid) {
        focusRestored = platform::accessibility().focus(job.anchor->pid, job.anchor->element);
        workspace.activate(job.anchor->pid);
    }

    const auto active = workspace.frontApplication();
    const bool orvaneActive = active && active->pid == workspace.processIdentifier();
    Log::write("insert: front=" + (front && !front->name.empty() ? front->name : std::string("-")) + " orvaneActive=" +
               flag(orvaneActive) + " focusRestored=" + flag(focusRestored) + " attempt=" + std::to_string(attempt));
    postPaste();
    platform::mainLoop().postAfter(restoreDelay, [job] { restore(job); });
}

} // namespace

void insert(const std::string& text, const std::optional<platform::RunningApplication>& into,
            const std::optional<FocusAnchor>& anchor)
{
    auto& board = platform::pasteboard();
    auto snapshot = saveClipboard(board);
    const bool restoreFlag = Prefs::restoreClipboard();
    if (!board.setString(text)) {
        // Pasting now would put whatever the clipboard holds into the application.
        Log::write("insert: the clipboard could not be written; nothing pasted");
        return;
    }
    const std::int64_t written = board.changeCount();
    if (Prefs::insertMode() == InsertMode::copyOnly) {
        pending.reset(); // the text stays: nothing is put back
        return;
    }
    PasteJob job{text, into, anchor, std::move(snapshot), restoreFlag, written, nextId++};
    if (willRestore(job))
        pending = PendingRestore{platform::services().pasteboard, written, job.snapshot, job.id};
    else
        pending.reset();
    platform::mainLoop().postAfter(pasteDelay, [job = std::move(job)] { deliver(job, 0); });
}

} // namespace orvane::TextInserter
