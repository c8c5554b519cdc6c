#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// The wording that turns catalogue figures into the model browser's cell texts and tooltips. Numbers
// are written with a decimal point whatever the user's locale. Pure; any thread.
namespace MetricScale {

// "about 1 second" for 1, else "about <n> seconds" ("about 0 seconds" for 0).
std::string seconds(long long n);
// A real-time factor r (seconds of work per second of audio) in words: how long a one-minute dictation
// takes, "under a hundredth of a second of work per second of audio" below 0.01.
std::string rtfWords(double r);
// A size in megabytes: "<m / 1024 to one decimal> GB" from 1024 on, else "<m rounded> MB".
std::string bytes(double megabytes);
// The cell text of a figure of the column with that raw value ("wer", "rtf", "memory", "size",
// "languages"; any other column gives the figure to two decimals).
std::string text(std::string_view column, double value);

// A number with a fixed count of decimals and a decimal point, rounded as printf's "%.<n>f" rounds.
std::string fixed(double value, int decimals);
// Rounded to the nearest whole number, halves away from zero.
long long rounded(double value);

} // namespace MetricScale

} // namespace orvane
