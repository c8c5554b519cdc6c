#pragma once

#include <filesystem>
#include <string>

namespace orvane {

// What the cards' reactions share: the words a log line gives a switch, the test before a file is made
// and the hand-over of a path to the desktop. No Qt. Main thread.
namespace Reactions {

// "true" or "false", as a log line names a switch's value.
std::string yesNo(bool value);

// Whether anything at all is at the path: a file, a folder, a link (dangling or not). An error other than
// "not found" (a folder that cannot be searched) counts as something there: nothing is written over what
// cannot be seen.
bool somethingAt(const std::filesystem::path& path);

// Asks the desktop's opener to show the path; it gets the path as its one argument and nothing is run
// through a shell.
void open(const std::filesystem::path& path);

} // namespace Reactions

} // namespace orvane
