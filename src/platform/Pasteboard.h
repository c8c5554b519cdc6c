#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane::platform {

// One representation of a clipboard item: its type (a MIME type such as "text/plain" or "image/png")
// and its bytes.
struct PasteboardData {
    std::string type;
    std::vector<std::uint8_t> bytes;

    bool operator==(const PasteboardData&) const = default;
};

// One item on the clipboard with all its representations, in the order its owner offers them.
struct PasteboardItem {
    std::vector<PasteboardData> representations;

    bool operator==(const PasteboardItem&) const = default;
};

// The desktop's general clipboard (on X11 the CLIPBOARD selection). Calls are made on the main thread.
// Reading another application's contents waits for that application to answer (the desktop bounds the
// wait); reads and writes never fail loudly: a clipboard that cannot be reached reads as empty.
class Pasteboard {
public:
    virtual ~Pasteboard() = default;

    // A copy of every item with every representation that gives data; representations without data are
    // left out, and so is an item none of whose representations gives data. An empty clipboard gives an
    // empty list; nullopt means the clipboard gave no item list at all.
    virtual std::optional<std::vector<PasteboardItem>> snapshot() = 0;
    // Clears the clipboard and puts these items on it (an empty list leaves it empty). Where the desktop
    // holds one item only, the items' representations are merged, the first of each type winning.
    // False when the clipboard could not be written.
    virtual bool restore(const std::vector<PasteboardItem>& items) = 0;
    // Clears the clipboard and puts the text on it as plain UTF-8 text. False when it could not be written.
    virtual bool setString(const std::string& text) = 0;
    // The clipboard's plain text; nullopt when it holds none.
    virtual std::optional<std::string> string() = 0;
    // A number that grows whenever the clipboard's contents change, by this object's writes or by another
    // application's copy, and stays the same otherwise (reading changes nothing). A change made by another
    // application is counted once the main loop has handled the desktop's notice of it.
    virtual std::int64_t changeCount() = 0;
};

} // namespace orvane::platform
