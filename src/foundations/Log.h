#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/SerialQueue.h"

namespace orvane {

// The human-readable text log "orvane.log" in the log folder. One line per call: an internet date-time
// in UTC without fractions, one space, the message, "\n". Control characters and line separators in a
// message are escaped ("\x0a", "\u2028"), so that each line of the file is one entry. Standard error is
// sent into the same file. The log never blocks a writer and never reports a failure: a line that cannot
// be written is lost.
namespace Log {

// First step of launch, on the main thread: rotates the log when it has grown past 1,000,000 bytes
// (keeping orvane.1.log ... orvane.5.log), creates orvane.log and sends standard error into it.
void install();
// Whether install() may rotate the files. A second copy of the program, which steps aside for the one
// already running, keeps them as they are: rotating would move the running copy's log away under it.
enum class Rotation { rotate, keep };
void install(Rotation rotation);

// Stamps the line on the caller's thread and appends it on the log queue. Any thread.
void write(std::string_view message);

// The end of the log: at most `bytes` bytes taken over the current and rotated files, oldest text first,
// starting at a line start when a file had to be cut. Runs synchronously on the log queue, so it holds
// every line written before the call. Must not be called on the log queue.
std::string tail(std::int64_t bytes);

// The folder "Orvane/logs" under the application-support folder; created (0700) when missing.
std::filesystem::path directory();

// The serial queue "app.orvane.log" on which appends run.
platform::SerialQueue& queue();

} // namespace Log

} // namespace orvane
