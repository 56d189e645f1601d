// The catalog lookup routine: the group by direct index into the group
// tables, then a binary search by number over that group's run of entries.
//
// The search takes no branch on the numbers it reads, so a mispredicted
// jump costs it nothing. It narrows down how many of the run's entries lie
// at or below the number asked for: that count is one of count + 1
// candidates, and each step reads one entry of the run and keeps the upper
// or the lower half of the candidates with conditional moves. count + 1
// candidates take floor(log2(count)) + 1 steps. The search remembers the
// number of the last entry that it found at or below the number asked for;
// one test at the end tells whether that entry holds it, and the address of
// its text whether the entry is empty: every empty entry holds the image's one
// empty text, so the routine never reads the text pool.
#include "catalog/tables.h"
#include "catalog_config.h"

extern "C" int32_t catalog_lookup(int32_t group, int32_t number, const char** text_out) {
    if (group >= 0 && group <= TXC_GROUP_BOUND) {
        const int32_t count = group_count_table[group];
        if (count > 0) {
            const int32_t start = group_start_table[group];
            if (start >= 0) {
                // Every entry of the run before `above` lies at or below the
                // number, and so do between 0 and `candidates` - 1 of the
                // entries from `above` on.
                const CatalogEntry* above = catalog_entries + start;
                uint32_t candidates = static_cast<uint32_t>(count) + 1;
                // Differs from the number until an entry at or below it has
                // been read, and is the number of entry `above` - 1 from then
                // on. Compared whole as signed 32-bit values, a number beyond
                // the 16-bit range never matches.
                int32_t last = ~number;
                while (candidates > 1) {
                    const uint32_t half = candidates / 2;
                    const int32_t key = above[half - 1].number;
                    const CatalogEntry* const past = above + half;
                    // If key <= number: above = past, last = key.
                    __asm__(
                        "cmpl %[key], %[number]\n\t"
                        "cmovge %[past], %[above]\n\t"
                        "cmovge %[key], %[last]"
                        : [above] "+&r"(above), [last] "+&r"(last)
                        : [key] "r"(key), [number] "r"(number), [past] "r"(past)
                        : "cc");
                    candidates -= half;
                }
                if (last == number) {
                    const char* text = above[-1].text;
                    if (text != empty_text) {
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
