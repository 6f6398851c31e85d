#pragma once
// The two switch sets that states (capabilities) and texture units (modes)
// store alike: u32 count and the enums of the "on" set, then of the "off"
// set, each in ascending order.

#include <cstdint>
#include <set>

#include "NyxObjectIO.h"

inline void writeSwitchSets(NyxObjectIO& stream, std::set<std::uint32_t> const& on,
                            std::set<std::uint32_t> const& off) {
    for (auto const* set : {&on, &off}) {
        stream.write(static_cast<std::uint32_t>(set->size()));
        for (std::uint32_t value : *set) stream.write(value);
    }
}

// Reads both sets into target's enable and disable. Null when they were
// read, else why not: a cut record, or too_many for a count the file
// cannot hold.
template <class T>
char const* readSwitchSets(NyxObjectIO& stream, T& target, char const* too_many) {
    for (bool const on : {true, false}) {
        std::uint32_t count;
        if (!stream.read(count)) return "record cut short";
        if (!stream.holds(count, 4)) return too_many;
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint32_t value;
            if (!stream.read(value)) return "record cut short";
            on ? target.enable(value) : target.disable(value);
        }
    }
    return nullptr;
}
