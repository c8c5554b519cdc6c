#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// How many of the recent dictations the history list shows: a first page of 12 rows that grows by 12 up
// to 48 (the card passes up to 50), with the pager's texts and buttons. No Qt.
struct HistoryPager {
    static constexpr int page = 12;
    static constexpr int most = 48;

    int total = 0;      // the entries given
    int visible = page; // how many rows may show

    // The rows shown now.
    int shown() const { return std::min({visible, most, total}); }
    int reachable() const { return std::min(total, most); }
    // "SHOW <k> MORE" while more rows can show; k is how many the next step adds.
    bool canShowMore() const { return visible < reachable(); }
    int moreCount() const { return std::min(reachable() - visible, page); }
    bool canGoBack() const { return visible > page; }
    bool offersFolder() const { return total > most; }
    // The scrolling area is limited in height from this many entries on.
    bool limitsHeight() const { return total >= 5; }

    void showMore() { visible = std::min(visible + page, reachable()); }
    void backToTop() { visible = page; }
    // A new list: the first page again when it holds fewer entries than may show.
    void entriesChanged(int count)
    {
        if (count != total && count < visible)
            visible = page;
        total = count;
    }

    std::string showingText() const { return "SHOWING " + std::to_string(shown()) + " OF " + std::to_string(total); }
    std::string moreText() const { return "SHOW " + std::to_string(moreCount()) + " MORE"; }

    // The most characters of a dictation's text a row is given: more than its two lines can show at any
    // width, so the row still ends in its ellipsis, while a huge entry (a damaged or hand-edited file) costs
    // no more to lay out than a long one.
    static constexpr std::size_t rowCharacters = 1000;
    // The text a row shows: the entry's text, cut to rowCharacters.
    static std::string rowText(std::string_view text);

    // A dictation's local time of day, "HH:mm"; "--:--" when its time stamp is missing.
    static std::string timeText(const std::optional<std::chrono::system_clock::time_point>& date);
};

} // namespace orvane
