#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundations/CaseNames.h"
#include "foundations/Neon.h"
#include "foundations/Prefs.h"

namespace orvane {

// The choices of the cards' chip rows and menus, with the texts they show.
namespace CardChoices {

inline constexpr std::int64_t autoStopMinutes[] = {0, 2, 5, 10, 30};
std::string autoStopTitle(std::int64_t minutes); // "Never", "2 min", ...

inline constexpr std::int64_t budgets[] = {200, 400, 800, 1500};
std::string budgetTitle(std::int64_t milliseconds); // "200 ms", ... "1.5 s"; others "<n> ms"

inline constexpr std::int64_t retentionDays[] = {0, 7, 30, 90};
std::string retentionTitle(std::int64_t days); // "Keep forever", "7 days", ...; others "<n> days" ("1 day")

// Every case of an enumeration, in declaration order, as a chip row lists them.
template <class E> std::vector<E> cases()
{
    const auto all = allCases<E>();
    return std::vector<E>(all.begin(), all.end());
}

std::string title(HUDPreference style);
std::string title(HUDMaterial material);
std::string title(Palette palette);

} // namespace CardChoices

} // namespace orvane
