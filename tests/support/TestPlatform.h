#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ManualMainLoop.h"
#include "MemoryLoginService.h"
#include "platform/Platform.h"

namespace orvane::test {

// A folder under the system temp folder, removed with everything in it when the object goes.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// Paths inside one temp folder: home is <root>/home, application support <root>/home/.local/share,
// config <root>/home/.config/orvane, private temp <root>/tmp.
class TempPaths final : public platform::Paths {
public:
    explicit TempPaths(std::filesystem::path root) : m_root(std::move(root)) {}
    std::filesystem::path home() const override { return m_root / "home"; }
    std::filesystem::path applicationSupport() const override { return home() / ".local" / "share"; }
    std::filesystem::path config() const override { return home() / ".config" / "orvane"; }
    std::filesystem::path privateTemp() const override;
    // root/resources, whether or not the test has put anything there.
    std::optional<std::filesystem::path> resources() const override { return m_root / "resources"; }

private:
    std::filesystem::path m_root;
};

// Running applications as the test sets them.
class FakeWorkspace final : public platform::Workspace {
public:
    std::vector<platform::RunningApplication> running;
    std::optional<platform::RunningApplication> front;
    std::vector<int> activated;
    std::vector<std::string> opened;
    int pid = 4242;
    bool compositing = false;
    std::string identifier = "orvane";
    std::string version = "1.2.3";

    std::vector<platform::RunningApplication> runningApplications() override { return running; }
    std::optional<platform::RunningApplication> frontApplication() override { return front; }
    bool activate(int p) override
    {
        activated.push_back(p);
        return true;
    }
    bool open(const std::string& target) override
    {
        opened.push_back(target);
        return true;
    }
    bool compositingManagerRuns() override { return compositing; }
    int processIdentifier() const override { return pid; }
    std::string bundleIdentifier() const override { return identifier; }
    std::string shortVersion() const override { return version; }
};

// A keyboard layout given as a map from key code to characters (a US layout's letters and digits by default).
class FakeKeyboardLayout final : public platform::KeyboardLayout {
public:
    FakeKeyboardLayout();
    std::map<std::int64_t, std::string> keys;
    int lookups = 0;
    std::string characters(std::int64_t keyCode) override;
};

// Installs a complete set of fakes for one test and puts the previous services back when it goes.
// The main loop is manual, time is virtual, files live in a temp folder, defaults and the login item in
// memory, and the updater is the null one.
class TestPlatform {
public:
    TestPlatform();
    ~TestPlatform();
    TestPlatform(const TestPlatform&) = delete;
    TestPlatform& operator=(const TestPlatform&) = delete;

    ManualMainLoop& loop() { return *m_loop; }
    ManualClock& clock() { return *m_loop->clock(); }
    const std::filesystem::path& root() const { return m_folder.path(); }
    FakeWorkspace& workspace() { return *m_workspace; }
    FakeKeyboardLayout& keyboardLayout() { return *m_keyboard; }
    MemoryLoginService& loginService() { return *m_loginService; }

    // The installed services; change a member and call apply() to install the change.
    platform::Services& services() { return m_services; }
    void apply() { platform::install(m_services); }

private:
    TempFolder m_folder;
    std::shared_ptr<ManualMainLoop> m_loop;
    std::shared_ptr<FakeWorkspace> m_workspace;
    std::shared_ptr<FakeKeyboardLayout> m_keyboard;
    std::shared_ptr<MemoryLoginService> m_loginService;
    platform::Services m_services;
    platform::Services m_previous;
};

} // namespace orvane::test
