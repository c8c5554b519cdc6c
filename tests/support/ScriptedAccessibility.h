#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/Accessibility.h"

namespace orvane::test {

// A platform::Accessibility for tests of focus capture and hand-back. Control surface: trust (and whether
// the prompt grants it), each application's focused element, whether a focus request is taken. Record:
// prompts and focus requests in order. Main thread only.
class ScriptedAccessibility final : public platform::Accessibility {
public:
    struct FocusRequest {
        int pid;
        std::string element;
        bool operator==(const FocusRequest&) const = default;
    };

    bool trusted = true;
    bool promptGrants = false;
    std::map<int, std::string> focused; // pid -> its focused element
    bool focusSucceeds = true;

    int trustChecks = 0;
    int prompts = 0;
    std::vector<FocusRequest> focusRequests;

    bool isTrusted() override
    {
        ++trustChecks;
        return trusted;
    }
    bool promptForTrust() override
    {
        ++prompts;
        if (promptGrants)
            trusted = true;
        return trusted;
    }
    std::optional<std::string> focusedElement(int pid) override
    {
        auto it = focused.find(pid);
        if (it == focused.end())
            return std::nullopt;
        return it->second;
    }
    bool focus(int pid, const std::string& element) override
    {
        focusRequests.push_back({pid, element});
        return focusSucceeds;
    }
};

} // namespace orvane::test
