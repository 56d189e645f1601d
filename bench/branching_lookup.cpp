// The catalog lookup routine: the group by direct index into the group
// tables, then a binary search by number over that group's run of entries.
#include "catalog/tables.h"
#include "catalog_config.h"

extern "C" int32_t catalog_lookup(int32_t group, int32_t number, const char** text_out) {
    if (group >= 0 && group <= TXC_GROUP_BOUND) {
        const int32_t count = group_count_table[group];
        if (count != 0) {
            const int32_t start = group_start_table[group];
            int32_t lo = start, hi = start + count - 1;
            if (start >= 0) {
                // The number is compared whole, as a signed 32-bit value: one
                // beyond the 16-bit range never matches.
                while (lo <= hi) {
                    const int32_t mid = lo + (hi - lo) / 2;
                    const int32_t key = catalog_entries[mid].number;
                    if (number < key) {
                        hi = mid - 1;
                    } else if (number > key) {
                        lo = mid + 1;
                    } else {
                        const char* text = catalog_entries[mid].text;
                        if (text[0] == '\0') break;
                        *text_out = text;
                        return 0;
                    }
                }
            }
        }
    }
    *text_out = nullptr;
    return -1;
}
