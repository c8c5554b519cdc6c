#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Result.h"

namespace orvane::platform {

struct ProcessSpec {
    std::string executable;             // an absolute path; no shell, no PATH search
    std::vector<std::string> arguments; // not including the executable
    // The child's whole environment; nullopt inherits this process's environment.
    std::optional<std::map<std::string, std::string>> environment;
    // Standard output and standard error are appended to this file (created 0600, made 0600 when it was
    // not; a link or anything but a regular file there fails the spawn); nullopt: /dev/null.
    std::optional<std::string> outputFile;
};

// A child process this process started. Dropping the handle neither kills nor reaps the child; the
// launcher reaps children that have ended.
class ChildProcess {
public:
    virtual ~ChildProcess() = default;
    virtual int pid() const = 0;
    virtual bool isRunning() = 0;
    // Sends SIGTERM.
    virtual void terminate() = 0;
    // Waits for the end and returns the exit status (128 + signal for a signalled child).
    virtual int wait() = 0;
};

struct ProcessOutput {
    int exitStatus = -1;
    std::string output; // standard output and standard error, interleaved
};

class ProcessLauncher {
public:
    virtual ~ProcessLauncher() = default;
    // Starts the program; the error text says why it could not be started. Any thread.
    virtual Result<std::shared_ptr<ChildProcess>, std::string> spawn(const ProcessSpec& spec) = 0;
    // Starts the program, waits for its end on the calling thread and returns what it printed.
    virtual Result<ProcessOutput, std::string> run(const ProcessSpec& spec) = 0;
};

} // namespace orvane::platform
