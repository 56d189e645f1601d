#include "builder/layout.h"

#include <algorithm>
#include <string_view>

namespace txc {

CatalogLayout lay_out(const CatalogSource& source) {
    std::vector<const Message*> sorted;
    sorted.reserve(source.messages.size());
    for (const Message& m : source.messages) sorted.push_back(&m);
    std::sort(sorted.begin(), sorted.end(), [](const Message* a, const Message* b) {
        return a->group != b->group ? a->group < b->group : a->number < b->number;
    });

    CatalogLayout out;
    out.group_bound = sorted.empty() ? 0 : sorted.back()->group;
    out.group_start.assign(out.group_bound + 1, -1);
    out.group_count.assign(out.group_bound + 1, 0);

    // Each distinct text goes into the pool once, where it is first used in
    // table order. The entries with a text, ordered by text and then by
    // position, tell for each entry the first one that holds the same text.
    const auto n = static_cast<uint32_t>(sorted.size());
    std::vector<uint32_t> by_text;
    for (uint32_t i = 0; i < n; ++i)
        if (!sorted[i]->text.empty()) by_text.push_back(i);
    std::sort(by_text.begin(), by_text.end(), [&](uint32_t a, uint32_t b) {
        const int c = sorted[a]->text.compare(sorted[b]->text);
        return c != 0 ? c < 0 : a < b;
    });
    std::vector<uint32_t> first(n, UINT32_MAX);  // the first entry with the same text
    size_t pool_size = 0, distinct = 0;
    for (size_t k = 0; k < by_text.size(); ++k) {
        const bool fresh = k == 0 || sorted[by_text[k]]->text != sorted[by_text[k - 1]]->text;
        first[by_text[k]] = fresh ? by_text[k] : first[by_text[k - 1]];
        if (fresh) {
            pool_size += sorted[by_text[k]]->text.size() + 1;
            ++distinct;
        }
    }
    by_text = {};

    out.pool.reserve(pool_size);
    out.entries.reserve(n);
    bool any_empty = false;
    for (uint32_t i = 0; i < n; ++i) {
        const Message& m = *sorted[i];
        if (out.group_count[m.group]++ == 0) out.group_start[m.group] = static_cast<int32_t>(i);
        uint32_t text = LaidOutEntry::empty;
        if (first[i] == UINT32_MAX) {
            any_empty = true;
        } else if (first[i] == i) {
            text = static_cast<uint32_t>(out.pool.size());
            out.pool += m.text;
            out.pool += '\0';
        } else {
            text = out.entries[first[i]].text;
        }
        out.entries.push_back({m.group, m.number, text});
    }
    out.distinct_texts = distinct + (any_empty ? 1 : 0);
    return out;
}

}  // namespace txc
