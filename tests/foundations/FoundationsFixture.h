#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "TestFiles.h"
#include "TestPlatform.h"
#include "foundations/Diagnostics.h"
#include "foundations/Log.h"

namespace orvane::test {

// A test with its own platform fakes; the log and diagnostics queues are drained before the fakes go.
class FoundationsTest : public ::testing::Test {
protected:
    ~FoundationsTest() override { drainQueues(); }

    static void drainQueues()
    {
        Log::queue().sync([] {});
        Diagnostics::queue().sync([] {});
    }

    static std::string read(const std::filesystem::path& file) { return test::readFile(file); }

    static void writeFile(const std::filesystem::path& file, const std::string& content)
    {
        test::writeFile(file, content);
    }

    static unsigned mode(const std::filesystem::path& path)
    {
        struct stat st {};
        ::stat(path.c_str(), &st);
        return st.st_mode & 0777;
    }

    // Sets a file's modification time to the fake wall clock minus the given hours.
    void ageFile(const std::filesystem::path& file, double hoursAgo)
    {
        const auto when = platform.clock().wallNow() - std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                                           std::chrono::duration<double>(hoursAgo * 3600));
        std::filesystem::last_write_time(file, std::chrono::file_clock::from_sys(when));
    }

    TestPlatform platform;
};

} // namespace orvane::test
