#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace orvane {

// Enumerations stored in the preferences by case name. Each enumeration declares its names once:
//   template <> inline constexpr std::array caseNames<Palette> = {"cyberpunk", "business", "midnight"};
// in the order of its cases.
template <class E> inline constexpr std::array<std::string_view, 0> caseNames{};

template <class E> constexpr std::string_view caseName(E value)
{
    return caseNames<E>[static_cast<std::size_t>(value)];
}

// The case whose name is exactly `name` (case-sensitive), or nothing.
template <class E> constexpr std::optional<E> caseNamed(std::string_view name)
{
    for (std::size_t i = 0; i < caseNames<E>.size(); ++i)
        if (caseNames<E>[i] == name)
            return static_cast<E>(i);
    return std::nullopt;
}

// Every case, in declaration order.
template <class E> constexpr auto allCases()
{
    std::array<E, caseNames<E>.size()> cases{};
    for (std::size_t i = 0; i < cases.size(); ++i)
        cases[i] = static_cast<E>(i);
    return cases;
}

} // namespace orvane
