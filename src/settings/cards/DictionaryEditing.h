#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dictation/Dictionary.h"

namespace orvane {

// The dictionary card's edits of the rules file. Each edit reads the file again first, so a change made
// by hand while the settings window is open is kept: an added rule goes to the end of the file's list, a
// removal takes out the first rule of the file's list equal to the one shown. A file that exists but
// does not read as a list of rules is never written: what it gave is shown with the reason. No Qt. Main
// thread.
namespace DictionaryEditing {

// What the card shows after an edit: the file's rules, and the reason for the orange note when the edit
// could not be written (nothing otherwise): "cannot write <path>: <the system's reason>" when the save
// failed.
struct Outcome {
    std::vector<DictionaryRule> rules;
    std::optional<std::string> problem;
};

// The file as it is now.
Outcome current();
// A new rule from the editor's two fields, trimmed of spaces and tabs at both ends (line breaks stay);
// nothing when either is empty after that. Never a regular expression.
std::optional<DictionaryRule> ruleFrom(std::string_view heard, std::string_view replace);
// Appends the rule to the file's rules and saves them.
Outcome add(const DictionaryRule& rule);
// Removes the first rule of the file equal to `rule` and saves the rest; when the file no longer holds
// it, nothing is written.
Outcome remove(const DictionaryRule& rule);

} // namespace DictionaryEditing

} // namespace orvane
