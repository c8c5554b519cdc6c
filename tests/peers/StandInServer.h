#pragma once

#include <filesystem>
#include <string>

namespace orvane::test {

// The stand-in transcription server (resources/asr-server.py) installed where LocalServer launches it
// from in a test's platform (tests/support's TempPaths under `root`): the script in the resources folder
// and, in the test's home, the interpreter that tools/setup-asr.sh prepares. Uses the installed process
// launcher, which must be the real one. Empty on success, else what went wrong.
std::string installStandInServer(const std::filesystem::path& root, const std::filesystem::path& sourceDir);

// A port on 127.0.0.1 that nothing listens on at the moment of asking; 0 when none could be found.
int freePort();

} // namespace orvane::test
