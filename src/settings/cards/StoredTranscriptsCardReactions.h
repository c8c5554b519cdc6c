#pragma once

#include <cstdint>

namespace orvane {

// What the stored transcripts card does when the user changes the days kept or asks for the folder; the
// recent history card's folder button opens the same folder. No Qt. Main thread.
namespace StoredTranscriptsCardReactions {

// Stores the days, deletes the history's day files older than that (synchronously), then logs.
void retentionChanged(std::int64_t days);
void openHistoryFolder();

} // namespace StoredTranscriptsCardReactions

} // namespace orvane
