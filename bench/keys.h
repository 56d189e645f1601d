// The keys that every lookup benchmark asks for, made from the builder's
// dump of a catalog with a fixed seed, so that the Windows programs under
// Wine and the native gettext program ask for exactly the same keys in the
// same order.
//
// The mixed set: 80 % numbers that a group holds with a text, 8 % numbers
// that it lacks (next to held ones, and held ones plus or minus 65536),
// 4 % empty entries, 4 % groups without entries, 4 % groups outside 0 to
// the bound. Where a catalog has no empty entries, those draws take held
// numbers instead. The per-group set: 90 % held numbers, 10 % lacked ones.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/wine/dump.h"

namespace bench {

struct Key {
    int32_t group = 0, number = 0;
    int32_t entry = -1;  // index in the dump of the entry it names, or -1
    bool found = false;  // whether the catalog gives a text for it
};

class Rng {
public:
    explicit Rng(uint32_t seed) : s_(seed ? seed : 1) {}
    uint32_t next() {  // xorshift32
        s_ ^= s_ << 13;
        s_ ^= s_ >> 17;
        s_ ^= s_ << 5;
        return s_;
    }
    uint32_t below(uint32_t n) { return n ? next() % n : 0; }

private:
    uint32_t s_;
};

class KeyMaker {
public:
    explicit KeyMaker(const catalog_dump::Dump& dump) : dump_(dump) {
        for (size_t i = 0; i < dump.entries.size(); ++i) {
            const auto& e = dump.entries[i];
            index_[{e.group, e.number}] = static_cast<int32_t>(i);
            groups_.insert(e.group);
        }
    }

    Key key(int32_t group, int32_t number) const {
        Key k{group, number, -1, false};
        auto it = index_.find({group, number});
        if (it != index_.end()) {
            k.entry = it->second;
            k.found = dump_.entries[it->second].text_id >= 0;
        }
        return k;
    }

    // The mixed set over the whole catalog, or over one group's entries
    // (`only_group` >= 0) with the same share of missing groups.
    std::vector<Key> mixed(size_t n, uint32_t seed, int only_group = -1) const {
        std::vector<int32_t> texts, empties;
        for (size_t i = 0; i < dump_.entries.size(); ++i) {
            const auto& e = dump_.entries[i];
            if (only_group >= 0 && e.group != only_group) continue;
            (e.text_id >= 0 ? texts : empties).push_back(static_cast<int32_t>(i));
        }
        std::vector<int32_t> empty_groups;
        for (int g = 0; g <= dump_.group_bound; ++g)
            if (!groups_.count(g)) empty_groups.push_back(g);
        const int32_t bound = dump_.group_bound;
        const int32_t outside[] = {-1, -2, bound + 1, bound + 2, bound + 1000, INT32_MIN, INT32_MAX, 65536 + bound};

        enum Kind { held, lacked, empty, empty_group, outside_bound };
        Rng rng(seed);
        std::vector<Key> keys;
        keys.reserve(n);
        while (!texts.empty() && keys.size() < n) {
            const uint32_t draw = rng.below(100);
            Kind kind = draw < 80   ? held
                        : draw < 88 ? lacked
                        : draw < 92 ? empty
                        : draw < 96 ? empty_group
                                    : outside_bound;
            if ((kind == empty && empties.empty()) || (kind == empty_group && empty_groups.empty())) kind = held;
            const auto& some = dump_.entries[texts[rng.below(texts.size())]];
            switch (kind) {
                case held: keys.push_back(key(some.group, some.number)); break;
                case lacked: {
                    int32_t number = some.number + (rng.below(2) ? 65536 : -65536);
                    if (rng.below(4) != 0) {
                        number = some.number;
                        for (int tries = 0; tries < 16 && index_.count({some.group, number}); ++tries)
                            number = some.number + static_cast<int32_t>(rng.below(9)) - 4;
                        if (index_.count({some.group, number})) number = some.number + 65536;
                    }
                    keys.push_back(key(some.group, number));
                    break;
                }
                case empty: {
                    const auto& e = dump_.entries[empties[rng.below(empties.size())]];
                    keys.push_back(key(e.group, e.number));
                    break;
                }
                case empty_group: keys.push_back(key(empty_groups[rng.below(empty_groups.size())], some.number)); break;
                case outside_bound:
                    keys.push_back(key(outside[rng.below(sizeof outside / sizeof outside[0])], some.number));
                    break;
            }
        }
        return keys;
    }

    // One group's own set: held numbers and, one time in ten, numbers that
    // lie between or just beyond them but are not held.
    std::vector<Key> in_group(int32_t group, size_t n, uint32_t seed) const {
        std::vector<int32_t> held;
        for (size_t i = 0; i < dump_.entries.size(); ++i)
            if (dump_.entries[i].group == group) held.push_back(static_cast<int32_t>(i));
        Rng rng(seed);
        std::vector<Key> keys;
        keys.reserve(n);
        while (!held.empty() && keys.size() < n) {
            const auto& some = dump_.entries[held[rng.below(held.size())]];
            if (rng.below(10) != 0) {
                keys.push_back(key(group, some.number));
                continue;
            }
            int32_t number = some.number;
            for (int tries = 0; tries < 32 && index_.count({group, number}); ++tries)
                number = some.number + static_cast<int32_t>(rng.below(21)) - 10;
            if (index_.count({group, number})) number = some.number + 65536;
            keys.push_back(key(group, number));
        }
        return keys;
    }

    // The groups that hold entries, with their entry counts.
    std::vector<std::pair<int32_t, int32_t>> group_sizes() const {
        std::map<int32_t, int32_t> sizes;
        for (const auto& e : dump_.entries) ++sizes[e.group];
        return {sizes.begin(), sizes.end()};
    }

private:
    const catalog_dump::Dump& dump_;
    std::map<std::pair<int32_t, int32_t>, int32_t> index_;
    std::set<int32_t> groups_;
};

}  // namespace bench
