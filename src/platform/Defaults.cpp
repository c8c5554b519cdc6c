#include "platform/Defaults.h"

namespace orvane::platform {

std::optional<std::string> Defaults::string(std::string_view key) const
{
    auto value = object(key);
    if (!value || !value->is_string())
        return std::nullopt;
    return value->get<std::string>();
}

bool Defaults::boolean(std::string_view key) const
{
    auto value = object(key);
    if (!value)
        return false;
    if (value->is_boolean())
        return value->get<bool>();
    if (value->is_number())
        return value->get<double>() != 0.0;
    return false;
}

std::optional<Defaults::Data> Defaults::data(std::string_view key) const
{
    auto value = object(key);
    if (!value || !value->is_binary())
        return std::nullopt;
    const auto& bytes = value->get_binary();
    return Data(bytes.begin(), bytes.end());
}

std::optional<Defaults::Value> MemoryDefaults::object(std::string_view key) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_values.find(key);
    if (it == m_values.end())
        return std::nullopt;
    return it->second;
}

void MemoryDefaults::set(std::string_view key, Value value)
{
    std::lock_guard lock(m_mutex);
    m_values.insert_or_assign(std::string(key), std::move(value));
    changed(m_values);
}

void MemoryDefaults::remove(std::string_view key)
{
    std::lock_guard lock(m_mutex);
    auto it = m_values.find(key);
    if (it == m_values.end())
        return;
    m_values.erase(it);
    changed(m_values);
}

void MemoryDefaults::synchronize()
{
    std::lock_guard lock(m_mutex);
    synchronizing(m_values);
}

std::shared_ptr<Defaults> makeMemoryDefaults()
{
    return std::shared_ptr<Defaults>(new MemoryDefaults());
}

} // namespace orvane::platform
