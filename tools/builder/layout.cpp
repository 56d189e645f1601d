#include "layout.h"

#include <algorithm>
#include <unordered_map>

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

    std::unordered_map<std::string_view, uint32_t> offsets;
    bool any_empty = false;
    out.entries.reserve(sorted.size());
    for (size_t i = 0; i < sorted.size(); ++i) {
        const Message& m = *sorted[i];
        if (out.group_count[m.group]++ == 0) out.group_start[m.group] = static_cast<int32_t>(i);
        uint32_t text = LaidOutEntry::empty;
        if (m.text.empty()) {
            any_empty = true;
        } else {
            auto [it, fresh] = offsets.emplace(m.text, static_cast<uint32_t>(out.pool.size()));
            if (fresh) {
                out.pool += m.text;
                out.pool += '\0';
            }
            text = it->second;
        }
        out.entries.push_back({m.group, m.number, text});
    }
    out.distinct_texts = offsets.size() + (any_empty ? 1 : 0);
    return out;
}

}  // namespace txc
