#include "shell/SelfTestOptions.h"

namespace orvane::SelfTestOptions {

// The options themselves come with their own work; until then none is acted on and start-up goes on.
Outcome runBeforePurge(const std::vector<std::string>&, AppDelegate&)
{
    return Outcome::proceed;
}

Outcome runAfterPurge(const std::vector<std::string>&, AppDelegate&)
{
    return Outcome::proceed;
}

} // namespace orvane::SelfTestOptions
