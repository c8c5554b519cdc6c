// Placeholder: replaced by the /proc implementation.
#include "platform/posix/PosixPlatform.h"

namespace orvane::platform {
namespace {
class ProcWorkspace final : public Workspace {
public:
    ProcWorkspace(std::string identifier, std::string version) : m_id(std::move(identifier)), m_version(std::move(version)) {}
    std::vector<RunningApplication> runningApplications() override { return {}; }
    std::optional<RunningApplication> frontApplication() override { return std::nullopt; }
    bool activate(int) override { return false; }
    bool open(const std::string&) override { return false; }
    int processIdentifier() const override { return 0; }
    std::string bundleIdentifier() const override { return m_id; }
    std::string shortVersion() const override { return m_version; }
private:
    std::string m_id, m_version;
};
} // namespace
std::shared_ptr<Workspace> makeProcWorkspace(std::string identifier, std::string version) { return std::make_shared<ProcWorkspace>(std::move(identifier), std::move(version)); }
} // namespace orvane::platform
