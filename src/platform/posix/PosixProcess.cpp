// Placeholder: replaced by the posix_spawn implementation.
#include "platform/posix/PosixPlatform.h"

namespace orvane::platform {
namespace {
class PosixProcessLauncher final : public ProcessLauncher {
public:
    Result<std::shared_ptr<ChildProcess>, std::string> spawn(const ProcessSpec&) override { return Result<std::shared_ptr<ChildProcess>, std::string>::failure("unbuilt"); }
    Result<ProcessOutput, std::string> run(const ProcessSpec&) override { return Result<ProcessOutput, std::string>::failure("unbuilt"); }
};
} // namespace
std::shared_ptr<ProcessLauncher> makePosixProcessLauncher() { return std::make_shared<PosixProcessLauncher>(); }
} // namespace orvane::platform
