#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>

#include "platform/Speech.h"

namespace orvane {

// Hands the capture tap's buffers to the current recognition request. Without a request it keeps the
// earliest 400 buffers and replays them, in order, into the next request; buffers appended during the
// replay follow it. Any thread; the request is never called while the box's lock is held.
class RequestBox {
public:
    static constexpr std::size_t maxPending = 400;

    // Installs a request (or none) and replays the pending buffers into it.
    void set(std::shared_ptr<platform::RecognitionRequest> request);
    // Hands one buffer to the current request, or keeps it pending.
    void append(const platform::AudioBufferRef& buffer);
    // Takes the request out, leaving the box without one (the pending list stays).
    std::shared_ptr<platform::RecognitionRequest> take();
    // Drops the pending buffers: a new dictation never hears the audio of an earlier one.
    void clearPending();
    std::size_t pendingCount();

private:
    std::mutex m_lock;
    std::shared_ptr<platform::RecognitionRequest> m_request;
    std::deque<platform::AudioBufferRef> m_pending;
    // set() is handing the pending buffers to the new request: appends join the pending list (with no
    // limit: the replay is about to take them).
    bool m_replaying = false;
};

} // namespace orvane
