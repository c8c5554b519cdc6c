#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dictation/Dictionary.h"

namespace orvane {

// Chooses between the final text of a dictation and the best partial text the recogniser showed.
namespace TranscriptResolver {
// Both trimmed; the partial wins when the final is empty or shorter than two thirds of the partial.
std::string resolve(std::string_view final, std::string_view partial);
} // namespace TranscriptResolver

// Turns a recogniser's raw text into the text that is delivered: fillers, spoken punctuation, the user's
// dictionary rules, spacing, invented sign-offs, loops, capitals and an optional final period, in that
// order. Pure and stateless; lengths and positions count user-perceived characters.
namespace TextPipeline {

struct Options {
    bool stripFillers = true;
    bool spokenPunctuation = false;
    bool autoCapitalize = true;
    bool trailingPeriod = false;
    std::vector<DictionaryRule> rules;
};

// The options a commit uses: the four switches from the preferences and the rules of the dictionary file.
Options optionsFromPreferences();

std::string process(std::string_view text, const Options& options);

// The clean-up's one-time set-up, so that the first dictation does not pay for it: ICU's data and the
// built-in patterns, and the rules of the dictionary file compiled (Dictionary::precompile). Start-up runs
// it on a utility thread after "ready". Any thread; it changes no text.
void warmUp();

// The stages, each usable on its own.
std::string stripFiller(std::string_view text);
std::string applySpokenPunctuation(std::string_view text);
std::string tidy(std::string_view text);
std::string stripTrailingHallucination(std::string_view text);
std::string collapseRepeats(std::string_view text);
std::string capitalizeSentences(std::string_view text);
std::string spaceAfterMarks(std::string_view text);
// Whether the mark at `index` of the characters ends a sentence (a period may be a decimal point, part of
// an ellipsis, an initial or an abbreviation). index must lie inside the list.
bool endsSentence(const std::vector<std::string>& characters, std::size_t index);

extern const std::vector<std::string> fillers;
extern const std::vector<std::string> hallucinatedSignOffs;
extern const std::vector<std::string> abbreviations;
extern const std::vector<std::string> closers;

} // namespace TextPipeline

} // namespace orvane
