#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orvane::platform {

// Named in-process notifications. post() calls every observer of the name synchronously on the poster's
// thread, in the order they were added, before it returns. An observer that is removed while a post is
// running is not called afterwards.
class NotificationCenter {
public:
    // Keeps an observation alive: destroying it (or calling cancel()) removes the observer.
    class Observation {
    public:
        Observation() = default;
        Observation(Observation&&) noexcept = default;
        Observation& operator=(Observation&&) noexcept = default;
        ~Observation() { cancel(); }
        void cancel();

    private:
        friend class NotificationCenter;
        struct Entry;
        std::shared_ptr<Entry> m_entry;
        std::weak_ptr<NotificationCenter*> m_owner;
    };

    NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    [[nodiscard]] Observation observe(std::string name, std::function<void()> fn);
    void post(const std::string& name);

private:
    void remove(const std::shared_ptr<Observation::Entry>& entry);

    std::shared_ptr<NotificationCenter*> m_self;
    std::mutex m_mutex;
    std::vector<std::shared_ptr<Observation::Entry>> m_entries;
};

} // namespace orvane::platform
