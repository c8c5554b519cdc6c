#include "platform/Paths.h"

#include <sys/stat.h>

namespace orvane::platform {

void makePrivateDirectories(const std::filesystem::path& folder)
{
    std::error_code ec;
    if (folder.empty() || std::filesystem::is_directory(folder, ec))
        return;
    if (folder.has_parent_path() && folder.parent_path() != folder)
        makePrivateDirectories(folder.parent_path());
    ::mkdir(folder.c_str(), 0700);
}

} // namespace orvane::platform
