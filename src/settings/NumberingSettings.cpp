// SPDX-License-Identifier: MIT
#include "settings/NumberingSettings.h"

#include <cstdint>
#include <cstring>
#include <iterator>

// Works out which alignment applies to a page and translates the option enums to and from their
// text names. The names in each table stand in the order of the enum's values, because lookups
// convert between index and enum by a cast. Turning a value into a name yields a string even for
// an unknown value, by falling back to a fixed name, while turning a name into a value needs an
// exact, case-sensitive match and gives nullopt otherwise.
NumberAlign AlignmentOf(const NumberingSettings& settings, int row)
{
    if (settings.m_numberAlign != NumberAlign::Outside)
        return settings.m_numberAlign;
    // The right percentage is the outer edge of the page it is used on.
    const bool even = row % 2 == 0;
    if (settings.m_placementMode == 0)
        return NumberAlign::Centre;
    // Row counts from 0, so an even row is an odd page. With a positive mode, row 0 (page 1) is
    // aligned left and row 1 right; a negative mode swaps them.
    const bool right = settings.m_placementMode > 0 ? !even : even;
    return right ? NumberAlign::Right : NumberAlign::Left;
}

namespace {
constexpr const char* kAlignNames[] = {"left", "centre", "right", "outside"};
}

const char* AlignName(NumberAlign align)
{
    // A negative value turns into a huge index here, so the one upper-bound test below also
    // catches it.
    const auto i = static_cast<std::size_t>(align);
    return i < std::size(kAlignNames) ? kAlignNames[i] : kAlignNames[0];
}

std::optional<NumberAlign> AlignFromName(const char* name)
{
    for (std::size_t i = 0; i < std::size(kAlignNames); ++i)
        if (std::strcmp(name, kAlignNames[i]) == 0)
            return static_cast<NumberAlign>(i);
    return std::nullopt;
}

const char* FormatsName(PageFormats formats)
{
    return formats == PageFormats::All ? "all" : "grey";
}

std::optional<PageFormats> FormatsFromName(const char* name)
{
    if (std::strcmp(name, "grey") == 0)
        return PageFormats::Grey;
    if (std::strcmp(name, "all") == 0)
        return PageFormats::All;
    return std::nullopt;
}

namespace {
constexpr const char* kBindingNames[] = {"right", "left"};
constexpr const char* kKnockoutNames[] = {"never", "auto", "always"};
constexpr const char* kBindingStyleNames[] = {"perfect", "saddle"};

// N is deduced from the table, so the search follows its length. The name must not be null, since
// strcmp reads it.
template <typename Enum, std::size_t N> std::optional<Enum> FromName(const char* const (&names)[N], const char* name)
{
    for (std::size_t i = 0; i < N; ++i)
        if (std::strcmp(name, names[i]) == 0)
            return static_cast<Enum>(i);
    return std::nullopt;
}
} // namespace

const char* BindingName(Binding binding)
{
    return binding == Binding::Left ? kBindingNames[1] : kBindingNames[0];
}

std::optional<Binding> BindingFromName(const char* name)
{
    return FromName<Binding>(kBindingNames, name);
}

const char* KnockoutName(Knockout knockout)
{
    const auto i = static_cast<std::size_t>(knockout);
    return i < std::size(kKnockoutNames) ? kKnockoutNames[i] : kKnockoutNames[0];
}

std::optional<Knockout> KnockoutFromName(const char* name)
{
    return FromName<Knockout>(kKnockoutNames, name);
}

const char* BindingStyleName(BindingStyle style)
{
    return style == BindingStyle::Saddle ? kBindingStyleNames[1] : kBindingStyleNames[0];
}

std::optional<BindingStyle> BindingStyleFromName(const char* name)
{
    return FromName<BindingStyle>(kBindingStyleNames, name);
}
