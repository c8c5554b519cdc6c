#pragma once

#include <string>
#include <vector>

namespace orvane {

class AppDelegate;

// The command-line self-test options, read once during start-up after "ready". Start-up purges old
// history and diagnostics between the two halves, whatever the options are. Main thread.
namespace SelfTestOptions {

enum class Outcome {
    proceed, // start-up goes on
    end,     // an option ended start-up here (the process ends, or nothing after it may run)
};

// The options up to and including "--server-dictate-test".
Outcome runBeforePurge(const std::vector<std::string>& arguments, AppDelegate& delegate);
// The options from "--dictate-test" on.
Outcome runAfterPurge(const std::vector<std::string>& arguments, AppDelegate& delegate);

} // namespace SelfTestOptions

} // namespace orvane
