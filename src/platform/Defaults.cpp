#include "platform/Defaults.h"

#include <map>
#include <mutex>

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

namespace {
class MemoryDefaults final : public Defaults {
public:
    std::optional<Value> object(std::string_view key) const override
    {
        std::lock_guard lock(m_mutex);
        auto it = m_values.find(key);
        if (it == m_values.end())
            return std::nullopt;
        return it->second;
    }
    void set(std::string_view key, Value value) override
    {
        std::lock_guard lock(m_mutex);
        m_values.insert_or_assign(std::string(key), std::move(value));
    }
    void remove(std::string_view key) override
    {
        std::lock_guard lock(m_mutex);
        if (auto it = m_values.find(key); it != m_values.end())
            m_values.erase(it);
    }

private:
    mutable std::mutex m_mutex;
    std::map<std::string, Value, std::less<>> m_values;
};
} // namespace

std::shared_ptr<Defaults> makeMemoryDefaults() { return std::make_shared<MemoryDefaults>(); }

} // namespace orvane::platform
