// The catalog tables of one deliverable, laid out from its source: entries
// sorted by group and signed number, every distinct text once in the pool,
// and a start and a count row for every group from 0 to the bound.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "source/source.h"

namespace txc {

struct LaidOutEntry {
    int group;
    int number;
    uint32_t text;  // offset into the pool, or `empty` for the single empty text
    static constexpr uint32_t empty = UINT32_MAX;
};

struct CatalogLayout {
    int group_bound = 0;
    std::vector<LaidOutEntry> entries;
    std::string pool;  // the distinct non-empty texts, each NUL-terminated
    std::vector<int32_t> group_start;
    std::vector<int32_t> group_count;
    size_t distinct_texts = 0;  // the empty text counts once where it is used
};

CatalogLayout lay_out(const CatalogSource& source);

}  // namespace txc
