#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Pasteboard.h"

namespace orvane::test {

// A clipboard in memory that keeps the contract of the real one: every write and every copy made by
// "another application" (copyFromAnotherApplication) raises the change count, reads do not; a snapshot
// leaves out representations without bytes and items without representations. Control surface: the
// contents, a clipboard that gives no item list (unreadable) or refuses writes (writable). Record: every
// write in order. Main thread only.
class MemoryPasteboard final : public platform::Pasteboard {
public:
    static constexpr const char* kText = "text/plain";

    std::vector<platform::PasteboardItem> items;
    bool unreadable = false;
    bool writable = true;
    std::int64_t changes = 0;
    std::vector<std::vector<platform::PasteboardItem>> writes; // by setString and restore

    static platform::PasteboardItem textItem(const std::string& text)
    {
        return {{{kText, std::vector<std::uint8_t>(text.begin(), text.end())}}};
    }

    void copyFromAnotherApplication(std::vector<platform::PasteboardItem> contents)
    {
        items = std::move(contents);
        ++changes;
    }
    void copyFromAnotherApplication(const std::string& text) { copyFromAnotherApplication({textItem(text)}); }

    // The texts put on the clipboard by setString, in order.
    std::vector<std::string> strings() const
    {
        std::vector<std::string> texts;
        for (const auto& write : writes) {
            if (write.size() == 1 && write.front().representations.size() == 1 &&
                write.front().representations.front().type == kText) {
                const auto& bytes = write.front().representations.front().bytes;
                texts.emplace_back(bytes.begin(), bytes.end());
            }
        }
        return texts;
    }

    std::optional<std::vector<platform::PasteboardItem>> snapshot() override
    {
        if (unreadable)
            return std::nullopt;
        std::vector<platform::PasteboardItem> copy;
        for (const auto& item : items) {
            platform::PasteboardItem kept;
            for (const auto& representation : item.representations) {
                if (!representation.bytes.empty())
                    kept.representations.push_back(representation);
            }
            if (!kept.representations.empty())
                copy.push_back(std::move(kept));
        }
        return copy;
    }

    bool restore(const std::vector<platform::PasteboardItem>& contents) override
    {
        if (!writable)
            return false;
        items = contents;
        writes.push_back(contents);
        ++changes;
        return true;
    }

    bool setString(const std::string& text) override
    {
        if (!writable)
            return false;
        items = {textItem(text)};
        writes.push_back(items);
        ++changes;
        return true;
    }

    std::optional<std::string> string() override
    {
        for (const auto& item : items) {
            for (const auto& representation : item.representations) {
                if (representation.type == kText)
                    return std::string(representation.bytes.begin(), representation.bytes.end());
            }
        }
        return std::nullopt;
    }

    std::int64_t changeCount() override { return changes; }
};

} // namespace orvane::test
