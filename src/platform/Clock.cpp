#include "platform/Clock.h"

namespace orvane::platform {

namespace {
class SystemClock final : public Clock {
public:
    double now() const override
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
    std::chrono::system_clock::time_point wallNow() const override { return std::chrono::system_clock::now(); }
};
} // namespace

std::shared_ptr<Clock> makeSystemClock()
{
    return std::make_shared<SystemClock>();
}

} // namespace orvane::platform
