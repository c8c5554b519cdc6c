#include "platform/NotificationCenter.h"

#include <algorithm>
#include <atomic>

namespace orvane::platform {

struct NotificationCenter::Observation::Entry {
    std::string name;
    std::function<void()> fn;
    std::atomic<bool> active{true};
};

void NotificationCenter::Observation::cancel()
{
    if (!m_entry)
        return;
    m_entry->active = false;
    if (auto owner = m_owner.lock())
        (*owner)->remove(m_entry);
    m_entry.reset();
}

NotificationCenter::NotificationCenter() : m_self(std::make_shared<NotificationCenter*>(this)) {}

NotificationCenter::Observation NotificationCenter::observe(std::string name, std::function<void()> fn)
{
    auto entry = std::make_shared<Observation::Entry>();
    entry->name = std::move(name);
    entry->fn = std::move(fn);
    {
        std::lock_guard lock(m_mutex);
        m_entries.push_back(entry);
    }
    Observation observation;
    observation.m_entry = std::move(entry);
    observation.m_owner = m_self;
    return observation;
}

void NotificationCenter::post(const std::string& name)
{
    std::vector<std::shared_ptr<Observation::Entry>> matching;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& entry : m_entries)
            if (entry->name == name)
                matching.push_back(entry);
    }
    for (const auto& entry : matching)
        if (entry->active)
            entry->fn();
}

void NotificationCenter::remove(const std::shared_ptr<Observation::Entry>& entry)
{
    std::lock_guard lock(m_mutex);
    std::erase(m_entries, entry);
}

} // namespace orvane::platform
