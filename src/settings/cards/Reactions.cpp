#include "settings/cards/Reactions.h"

#include "platform/Platform.h"

namespace fs = std::filesystem;

namespace orvane::Reactions {

std::string yesNo(bool value)
{
    return value ? "true" : "false";
}

bool somethingAt(const fs::path& path)
{
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    return status.type() != fs::file_type::not_found;
}

void open(const fs::path& path)
{
    platform::workspace().open(path.string());
}

} // namespace orvane::Reactions
