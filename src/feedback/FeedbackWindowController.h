#pragma once

#include <optional>
#include <string>

namespace orvane {

// The feedback form. Main thread.
namespace FeedbackWindowController {

// Opens the feedback window, or brings it forward when it is open; a dictated text becomes its message.
void show(const std::optional<std::string>& dictated);

} // namespace FeedbackWindowController

} // namespace orvane
