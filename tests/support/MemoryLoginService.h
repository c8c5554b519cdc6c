#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/LoginService.h"

namespace orvane::test {

// The login item in memory. The test sets `registered` and the failures to report; `calls` records every
// registerItem/unregisterItem ("register", "unregister") and `statusReads` counts isRegistered().
// A registration can be made to need the user's approval first (it then stays unregistered).
class MemoryLoginService final : public platform::LoginService {
public:
    bool registered = false;
    bool needsApproval = false;
    std::optional<std::string> registerError;
    std::optional<std::string> unregisterError;
    std::vector<std::string> calls;
    int statusReads = 0;

    bool isRegistered() override
    {
        ++statusReads;
        return registered;
    }
    std::optional<std::string> registerItem() override
    {
        calls.push_back("register");
        if (registerError)
            return registerError;
        registered = !needsApproval;
        return std::nullopt;
    }
    std::optional<std::string> unregisterItem() override
    {
        calls.push_back("unregister");
        if (unregisterError)
            return unregisterError;
        registered = false;
        return std::nullopt;
    }
};

} // namespace orvane::test
