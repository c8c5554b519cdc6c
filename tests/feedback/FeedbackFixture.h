#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "TestFiles.h"
#include "TestPlatform.h"
#include "feedback/FeedbackSubmitter.h"
#include "foundations/Log.h"

namespace orvane::test {

// A test with its own platform fakes (files in a temp folder, defaults in memory, a manual main loop).
// The built-in feedback endpoints are put back and the log queue is drained before the fakes go.
class FeedbackTest : public ::testing::Test {
protected:
    ~FeedbackTest() override
    {
        FeedbackSubmitter::setEndpoints(std::nullopt);
        Log::queue().sync([] {});
    }

    static std::string read(const std::filesystem::path& file) { return test::readFile(file); }

    static void writeFile(const std::filesystem::path& file, const std::string& content)
    {
        test::writeFile(file, content);
    }

    // The text log as written so far.
    static std::string logText()
    {
        Log::queue().sync([] {});
        return read(Log::directory() / "orvane.log");
    }

    TestPlatform platform;
};

} // namespace orvane::test
