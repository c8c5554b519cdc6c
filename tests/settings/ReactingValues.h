#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "foundations/kit/Binding.h"
#include "platform/Platform.h"

namespace orvane::test {

// Values with one reaction each, held to the settings window's rule: after a user action (the writes
// through the bindings made in one turn of the main loop), every value that differs from the one last
// reacted to runs its reaction with the final value, round after round until none differs (so a reaction
// that changes its own value runs again, and one action that changes two values runs both); then
// `settled` runs (the card shows the values again). Nothing reacts to the values as they were when bound.
class ReactingValues {
public:
    template <class T> Binding<T> bind(T& value, std::function<void(T&)> reaction)
    {
        auto reacted = std::make_shared<T>(value);
        m_settlers.push_back([&value, reacted, reaction = std::move(reaction)] {
            if (value == *reacted)
                return false;
            *reacted = value;
            if (reaction)
                reaction(value);
            return true;
        });
        return {[&value] { return value; },
                [this, &value](const T& next) {
                    value = next;
                    if (!m_scheduled) {
                        m_scheduled = true;
                        platform::mainLoop().post([this] { settle(); });
                    }
                }};
    }

    std::function<void()> settled;

    void settle()
    {
        m_scheduled = false;
        for (int round = 0; round < 16; ++round) {
            bool any = false;
            for (auto& settler : m_settlers)
                any = settler() || any;
            if (!any)
                break;
        }
        if (settled)
            settled();
    }

private:
    bool m_scheduled = false;
    std::vector<std::function<bool()>> m_settlers;
};

} // namespace orvane::test
