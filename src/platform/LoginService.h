#pragma once

#include <optional>
#include <string>

namespace orvane::platform {

// The login item: whether the desktop starts this program when the user logs in. The registration lives
// with the desktop, so every call reads it anew; nothing is cached. Main thread.
class LoginService {
public:
    virtual ~LoginService() = default;
    // Whether the program is registered and enabled to start at login.
    virtual bool isRegistered() = 0;
    // Registers the program; on failure, the reason as a text the user can be shown.
    virtual std::optional<std::string> registerItem() = 0;
    // Removes the registration; on failure, the reason as a text the user can be shown.
    virtual std::optional<std::string> unregisterItem() = 0;
};

} // namespace orvane::platform
