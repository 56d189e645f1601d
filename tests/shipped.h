// The stamps of the shipped images: each file's build date and the two
// halves (high and low 16 bits) of the time in its file version.
#pragma once

#include <string_view>

namespace shipped {

struct Stamp {
    const char* name;
    const char* build_date;
    unsigned high, low;
};

inline constexpr Stamp stamps[] = {
    {"txc004en", "Aug  9 2016", 22442, 5852},  {"txc054en", "Aug  9 2016", 22442, 5850},
    {"txc073en", "Aug  9 2016", 22442, 5850},  {"txc163en", "Aug  9 2016", 22442, 5851},
    {"txc004fr", "Jul 29 2016", 22427, 40542}, {"txc004de", "Jul 29 2016", 22427, 40541},
    {"txc004it", "Jul 29 2016", 22427, 40542}, {"txc004pl", "Jul 29 2016", 22427, 40549},
    {"txc004ko", "Jul 29 2016", 22427, 40556}, {"txc004zt", "Jul 29 2016", 22427, 40560},
};

// The stamp of a shipped image, or null for any other name.
inline const Stamp* find(std::string_view name) {
    for (const Stamp& s : stamps)
        if (name == s.name) return &s;
    return nullptr;
}

}  // namespace shipped
