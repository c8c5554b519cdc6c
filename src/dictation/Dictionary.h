#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Text.h"

namespace orvane {

// One correction of the user dictionary: what the recogniser writes and what is written instead.
struct DictionaryRule {
    std::string heard;   // a phrase, or a regular expression when isRegex
    std::string replace; // for a regular expression a template in which "$1" names a group
    bool isRegex = false;

    DictionaryRule() = default;
    DictionaryRule(std::string heard, std::string replace, bool isRegex)
        : heard(std::move(heard)), replace(std::move(replace)), isRegex(isRegex)
    {}
    bool operator==(const DictionaryRule&) const = default;
};

// The rules file "Orvane/dictionary.json": {"rules": [{"heard", "replace", "isRegex"}, ...]} in the order
// the rules apply. Read afresh by every dictation; written whole by the settings window. A read of bytes
// the last read or save had already parsed reuses that parse. Main thread.
namespace DictionaryStore {

// The file's location; creates the "Orvane" folder (0700) when missing.
std::filesystem::path fileURL();
// The rules in file order, read rule by rule: an entry that is not a rule (every rule needs all three
// members with their types) is left out with the log line "dictionary rule N skipped: not a rule", and the
// others still apply. Empty when the file is missing or cannot be read as a whole: not a regular file,
// larger than 4 MiB, not JSON, or without a "rules" list ("dictionary not read: <reason>"). Each of those
// lines comes once for each content the file has. A list with entries left out is not the file: it is
// never saved back in its place.
std::vector<DictionaryRule> rules();
// The file as an editor that writes it back sees it: the rules read as rules() reads them, and, when the
// file exists but is not a list of rules through and through (it cannot be read as a whole, or some of
// its entries are not rules), why it must not be replaced by the list of the rules it gave. A missing
// file has no rules and may be written.
struct Contents {
    std::vector<DictionaryRule> rules;
    std::optional<std::string> unwritable; // "cannot read <path>: <reason>"
};
Contents read();
// Replaces the file (pretty-printed, keys sorted; atomically, mode 0600) and has its rules precompiled on
// a queue of their own. Nothing when written, else the system's reason ("Permission denied", "File too
// large"); the file is then left as it was. The result may be ignored.
std::optional<std::string> save(const std::vector<DictionaryRule>& rules);
// The rules' heard phrases joined with ", " in file order, at most 200 characters: the first phrase that
// does not fit ends the list. Empty without rules.
std::string biasPrompt();

} // namespace DictionaryStore

// Rules turned into regular expressions with their replacement templates.
class Dictionary {
public:
    struct CompiledRule {
        platform::Regex expression;
        std::string templ;
        std::size_t ruleIndex; // position of the rule in the list it came from
        // For a literal rule its heard text case-folded: a text whose folded form lacks it cannot match,
        // which saves running the expression. Empty for a regular-expression rule.
        std::string foldedLiteral;
    };

    // In rule order. A literal phrase matches case-insensitively where no word character touches either
    // end, and its replacement is inserted literally; a regular expression is taken as written,
    // case-insensitively. Rules with an empty heard text are left out, and so are patterns that do not
    // compile (with one log line each).
    static std::vector<CompiledRule> compile(const std::vector<DictionaryRule>& rules);
    // Compiles the rules ahead of their first use: compile() then finds their expressions made, all of
    // them, until the next list is precompiled in their place. The dictionary file's rules are precompiled
    // when it is loaded at start-up and (off the main thread) when it is saved. Any thread.
    static void precompile(const std::vector<DictionaryRule>& rules);
    // Waits until what the saves so far left to precompile is compiled. Not on the main thread of a
    // running program: for tests and benchmarks.
    static void finishPrecompiling();

    // Every compiled rule in order, each on the output of the one before. A rule that runs out of its
    // matching time is skipped with one log line; the others still apply.
    static std::string apply(const std::vector<CompiledRule>& compiled, std::string_view text);

    explicit Dictionary(const std::vector<DictionaryRule>& rules) : compiled(compile(rules)) {}
    // Reads a rules file as rules() does and replaces `compiled`; when the file is missing or cannot be
    // read as a whole, the error text says what failed and `compiled` is left as it was.
    std::optional<std::string> load(const std::filesystem::path& file);
    std::string apply(std::string_view text) const { return apply(compiled, text); }

    std::vector<CompiledRule> compiled;
};

} // namespace orvane
