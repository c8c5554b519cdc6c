#pragma once

#include <cstdint>
#include <string>

namespace orvane {

// What the rewrite card does when the user picks a model, changes one of its values or presses
// "Dictionary Rules": stores the preference at once (a pick also logs). No Qt. Main thread.
namespace RewriteCardReactions {

void rewriteEngineSelected(const std::string& id);
void budgetChanged(std::int64_t milliseconds);
void stripFillersChanged(bool on);
void spokenPunctuationChanged(bool on);
void autoCapitalizeChanged(bool on);
void trailingPeriodChanged(bool on);
// "Dictionary Rules": writes the sample dictionary when nothing at all (not even a dangling link) is at
// the dictionary's path, then asks the desktop to open the file.
void openDictionaryFile();

} // namespace RewriteCardReactions

} // namespace orvane
