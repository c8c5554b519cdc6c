#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvane::platform {

// The per-user key-value store of preferences. A value keeps its type: Boolean, integer, double, string,
// data (a JSON binary value), array or dictionary; readers apply their own rules to what they find.
// Thread-safe. Writes are persisted before set()/remove() return, when they can be: a store that cannot
// write (its disk is full, say) keeps the values and writes them all at the next change or synchronize().
class Defaults {
public:
    using Value = nlohmann::json;
    using Data = std::vector<std::uint8_t>;

    virtual ~Defaults() = default;
    virtual std::optional<Value> object(std::string_view key) const = 0;
    virtual void set(std::string_view key, Value value) = 0;
    virtual void remove(std::string_view key) = 0;
    // Writes what a failed write left unsaved (at quit); nothing when all is saved.
    virtual void synchronize() {}

    // Conveniences over object()/set().
    std::optional<std::string> string(std::string_view key) const;
    // The store's own Boolean read: a Boolean, or a number other than 0; a missing key or anything else is false.
    bool boolean(std::string_view key) const;
    std::optional<Data> data(std::string_view key) const;
    void setString(std::string_view key, std::string value) { set(key, Value(std::move(value))); }
    void setBool(std::string_view key, bool value) { set(key, Value(value)); }
    void setInteger(std::string_view key, std::int64_t value) { set(key, Value(value)); }
    void setDouble(std::string_view key, double value) { set(key, Value(value)); }
    void setData(std::string_view key, const Data& value) { set(key, Value::binary(value)); }
};

// Values in a map in memory. A subclass that keeps them elsewhere too hears of every change through
// changed(), called with the store's lock held (so changes reach it one at a time, in order).
class MemoryDefaults : public Defaults {
public:
    using Values = std::map<std::string, Value, std::less<>>;

    std::optional<Value> object(std::string_view key) const final;
    void set(std::string_view key, Value value) final;
    void remove(std::string_view key) final;
    void synchronize() final;

protected:
    explicit MemoryDefaults(Values initial = {}) : m_values(std::move(initial)) {}
    virtual void changed(const Values&) {}
    // synchronize() with the lock held.
    virtual void synchronizing(const Values&) {}

private:
    friend std::shared_ptr<Defaults> makeMemoryDefaults();
    mutable std::mutex m_mutex;
    Values m_values;
};

// Values in memory only (tests, and the fallback when no file can be used).
std::shared_ptr<Defaults> makeMemoryDefaults();

} // namespace orvane::platform
