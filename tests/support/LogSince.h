#pragma once

#include <string>
#include <vector>

#include "foundations/Log.h"

namespace orvane::test {

// The text log from a point on: made at the start of a test, it writes a marker line, and lines() gives
// every line written after it, one string per line without its date.
class LogSince {
public:
    explicit LogSince(const std::string& name)
    {
        static int made = 0;
        m_marker = "-- " + name + " " + std::to_string(++made) + " --";
        Log::write(m_marker);
    }

    std::vector<std::string> lines() const
    {
        const std::string tail = Log::tail(1 << 20);
        std::vector<std::string> lines;
        std::size_t start = tail.find('\n', tail.rfind(m_marker));
        while (start != std::string::npos && start + 1 < tail.size()) {
            const std::size_t end = tail.find('\n', start + 1);
            const std::string line = tail.substr(start + 1, end - start - 1);
            lines.push_back(line.substr(line.find(' ') + 1));
            start = end;
        }
        return lines;
    }

private:
    std::string m_marker;
};

} // namespace orvane::test
