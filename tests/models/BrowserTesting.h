#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "FakeLocalServer.h"
#include "ManualMainLoop.h"
#include "Waiting.h"
#include "models/browser/ModelTable.h"

// What the browser's tests share: the catalogue rows they look at, the fake server's model list, and the
// wait for the table's tasks.
namespace orvane::test::browser {

inline const std::string transcription = "server-transcription";
inline const std::string turbo = "whisper-large-v3-turbo";
inline const std::string turboRepo = "mlx-community/whisper-large-v3-turbo";
inline const std::string smallEN = "whisper-small-en";

// A reply to GET /v1/models that serves `model`.
inline FakeLocalServer::Reply serving(const std::string& model)
{
    return FakeLocalServer::Reply{200, R"({"object":"list","data":[{"id":")" + model + R"("}]})"};
}

// Waits for every task of the table and runs what they handed back, until nothing is under way.
inline void settle(ManualMainLoop& loop, const std::shared_ptr<const std::atomic<int>>& tasks)
{
    for (int round = 0; round < 20; ++round) {
        ASSERT_TRUE(waitUntil([&] { return tasks->load() == 0; })) << "a task never finished";
        loop.runUntilIdle();
        if (tasks->load() == 0)
            return;
    }
}

} // namespace orvane::test::browser
