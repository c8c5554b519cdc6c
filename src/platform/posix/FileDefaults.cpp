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

// A missing or unreadable file starts an empty store.
MemoryDefaults::Values load(const std::string& path)
{
    MemoryDefaults::Values values;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return values;
    std::stringstream text;
    text << in.rdbuf();
    auto root = nlohmann::json::parse(text.str(), nullptr, false);
    if (!root.is_object())
        return values;
    for (auto it = root.begin(); it != root.end(); ++it)
        values.insert_or_assign(it.key(), fromDisk(*it));
    return values;
}

class FileDefaults final : public MemoryDefaults {
public:
    explicit FileDefaults(std::string path) : MemoryDefaults(load(path)), m_path(std::move(path)) {}

private:
    // Writes the whole store again after every change.
    void changed(const Values& values) override
    {
        const std::filesystem::path target(m_path);
        makePrivateDirectories(target.parent_path());
        nlohmann::json root = nlohmann::json::object();
        for (const auto& [key, value] : values)
            root[key] = toDisk(value);
        replaceFileAtomically(target, root.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
    }

    std::string m_path;
};

} // namespace

std::shared_ptr<Defaults> makeFileDefaults(std::string path)
{
    return std::make_shared<FileDefaults>(std::move(path));
}

} // namespace orvane::platform
