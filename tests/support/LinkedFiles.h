#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TestFiles.h"

namespace orvane::test {

// What a configuration file's path may be a symbolic link to that is never followed, with the reason the
// readers give: a FIFO, a device, nothing, and (where the tests run as root, who can give a file away)
// another user's file. The FIFO and the other user's file are made in `folder`.
struct RefusedLink {
    std::string name;
    std::filesystem::path target;
    std::string reason;
};

inline std::vector<RefusedLink> refusedLinks(const std::filesystem::path& folder)
{
    const std::string notRegular = "a symbolic link to something other than a regular file";
    std::vector<RefusedLink> links;
    const std::filesystem::path fifo = folder / "planted.fifo";
    if (::mkfifo(fifo.c_str(), 0600) == 0)
        links.push_back({"a FIFO", fifo, notRegular});
    links.push_back({"/dev/zero", "/dev/zero", notRegular});
    links.push_back({"nothing", folder / "nothing.json", "a symbolic link to nothing"});
    const std::filesystem::path theirs = folder / "theirs.json";
    writeFile(theirs, "{}");
    if (::geteuid() == 0 && ::chown(theirs.c_str(), 65534, 65534) == 0)
        links.push_back({"another user's file", theirs, "a symbolic link to another user's file"});
    return links;
}

// What is at the link's target now, to compare with what was there before: its type and content.
inline std::string describe(const std::filesystem::path& target)
{
    std::error_code ec;
    const auto status = std::filesystem::symlink_status(target, ec);
    if (status.type() == std::filesystem::file_type::not_found)
        return "nothing";
    if (status.type() == std::filesystem::file_type::regular)
        return "file: " + readFile(target);
    return "type " + std::to_string(static_cast<int>(status.type()));
}

} // namespace orvane::test
