#include "dictation/RequestBox.h"

namespace orvane {

void RequestBox::set(std::shared_ptr<platform::RecognitionRequest> request)
{
    std::unique_lock lock(m_lock);
    m_request = request;
    if (!request)
        return;
    // The replay runs outside the lock; until it has taken the last pending buffer, appends queue behind
    // it, so that the request hears every buffer in the order it was captured.
    m_replaying = true;
    while (!m_pending.empty()) {
        std::deque<platform::AudioBufferRef> taken;
        taken.swap(m_pending);
        lock.unlock();
        for (const auto& buffer : taken)
            request->append(buffer);
        lock.lock();
    }
    m_replaying = false;
}

void RequestBox::append(const platform::AudioBufferRef& buffer)
{
    std::shared_ptr<platform::RecognitionRequest> request;
    std::deque<platform::AudioBufferRef> taken;
    {
        std::lock_guard lock(m_lock);
        if (m_replaying) {
            m_pending.push_back(buffer);
            return;
        }
        if (!m_request) {
            if (m_pending.size() < maxPending)
                m_pending.push_back(buffer);
            return;
        }
        request = m_request;
        taken.swap(m_pending);
    }
    for (const auto& earlier : taken)
        request->append(earlier);
    request->append(buffer);
}

std::shared_ptr<platform::RecognitionRequest> RequestBox::take()
{
    std::lock_guard lock(m_lock);
    return std::exchange(m_request, nullptr);
}

void RequestBox::clearPending()
{
    std::lock_guard lock(m_lock);
    m_pending.clear();
}

std::size_t RequestBox::pendingCount()
{
    std::lock_guard lock(m_lock);
    return m_pending.size();
}

} // namespace orvane
