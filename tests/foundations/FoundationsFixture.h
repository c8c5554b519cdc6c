#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Standard error sent into a file for as long as the object lives, then put back.
class CapturedStderr {
public:
    explicit CapturedStderr(std::filesystem::path file) : m_file(std::move(file))
    {
        m_saved = ::dup(STDERR_FILENO);
        const int fd = ::open(m_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    ~CapturedStderr()
    {
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
    }
    CapturedStderr(const CapturedStderr&) = delete;
    CapturedStderr& operator=(const CapturedStderr&) = delete;

    // Whether standard error is still the capture file (and not, say, the log).
    bool stillCaptured() const
    {
        struct stat now {
        }, file{};
        return ::fstat(STDERR_FILENO, &now) == 0 && ::stat(m_file.c_str(), &file) == 0 && now.st_ino == file.st_ino &&
               now.st_dev == file.st_dev;
    }
    std::string text() const { return readFile(m_file); }

private:
    std::filesystem::path m_file;
    int m_saved = -1;
};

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
