#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>


#include "platform/posix/PosixPlatform.h"

namespace orvane::platform {

namespace {

constexpr char kDataTag[] = "$data";
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64(const std::vector<std::uint8_t>& bytes)
{
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::uint32_t n = bytes[i] << 16;
        if (i + 1 < bytes.size())
            n |= bytes[i + 1] << 8;
        if (i + 2 < bytes.size())
            n |= bytes[i + 2];
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kAlphabet[n & 63] : '=';
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> unbase64(const std::string& text)
{
    std::vector<std::uint8_t> out;
    std::uint32_t acc = 0;
    int bits = 0;
    for (char c : text) {
        if (c == '=')
            break;
        const char* at = std::char_traits<char>::find(kAlphabet, 64, c);
        if (!at)
            return std::nullopt;
        acc = (acc << 6) | static_cast<std::uint32_t>(at - kAlphabet);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>((acc >> bits) & 0xFF));
        }
    }
    return out;
}

// Data values are binary in memory and tagged objects on disk; everything else is stored as it is.
nlohmann::json toDisk(const nlohmann::json& value)
{
    if (value.is_binary())
        return {{kDataTag, base64(value.get_binary())}};
    if (value.is_array() || value.is_object()) {
        nlohmann::json out = value.is_array() ? nlohmann::json::array() : nlohmann::json::object();
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (value.is_array())
                out.push_back(toDisk(*it));
            else
                out[it.key()] = toDisk(*it);
        }
        return out;
    }
    return value;
}

nlohmann::json fromDisk(const nlohmann::json& value)
{
    if (value.is_object() && value.size() == 1 && value.contains(kDataTag) && value[kDataTag].is_string()) {
        if (auto bytes = unbase64(value[kDataTag].get<std::string>()))
            return nlohmann::json::binary(*bytes);
    }
    if (value.is_array() || value.is_object()) {
        nlohmann::json out = value.is_array() ? nlohmann::json::array() : nlohmann::json::object();
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (value.is_array())
                out.push_back(fromDisk(*it));
            else
                out[it.key()] = fromDisk(*it);
        }
        return out;
    }
    return value;
}

class FileDefaults final : public Defaults {
public:
    explicit FileDefaults(std::string path) : m_path(std::move(path)) { load(); }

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
        save();
    }
    void remove(std::string_view key) override
    {
        std::lock_guard lock(m_mutex);
        auto it = m_values.find(key);
        if (it == m_values.end())
            return;
        m_values.erase(it);
        save();
    }

private:
    void load()
    {
        std::ifstream in(m_path, std::ios::binary);
        if (!in)
            return;
        std::stringstream text;
        text << in.rdbuf();
        auto root = nlohmann::json::parse(text.str(), nullptr, false);
        if (!root.is_object())
            return;
        for (auto it = root.begin(); it != root.end(); ++it)
            m_values.insert_or_assign(it.key(), fromDisk(*it));
    }

    // Writes the whole store to a temporary file beside the real one and renames it over, so a crash
    // leaves either the old or the new file, never half of one.
    void save() const
    {
        namespace fs = std::filesystem;
        const fs::path target(m_path);
        makePrivateDirectories(target.parent_path());
        nlohmann::json root = nlohmann::json::object();
        for (const auto& [key, value] : m_values)
            root[key] = toDisk(value);
        const std::string text = root.dump(2) + "\n";

        std::string temp = m_path + ".XXXXXX";
        int fd = ::mkstemp(temp.data());
        if (fd < 0)
            return;
        ::fchmod(fd, 0600);
        bool ok = true;
        for (std::size_t done = 0; ok && done < text.size();) {
            ssize_t n = ::write(fd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            ok = n > 0;
            done += ok ? static_cast<std::size_t>(n) : 0;
        }
        ok = ::fsync(fd) == 0 && ok;
        ok = ::close(fd) == 0 && ok;
        if (!ok || ::rename(temp.c_str(), m_path.c_str()) != 0)
            ::unlink(temp.c_str());
    }

    std::string m_path;
    mutable std::mutex m_mutex;
    std::map<std::string, Value, std::less<>> m_values;
};

} // namespace

std::shared_ptr<Defaults> makeFileDefaults(std::string path) { return std::make_shared<FileDefaults>(std::move(path)); }

} // namespace orvane::platform
