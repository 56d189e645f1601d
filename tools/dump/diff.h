// The differences between two catalogs in the model of tools/source: the
// header (name, tag, stamps), the group bound, and per group the numbers
// added, removed and changed, and the count of empty entries.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "source/source.h"

namespace txc::dump {

struct GroupDiff {
    int group = 0;
    std::vector<const Message*> added, removed;                      // in number order
    std::vector<std::pair<const Message*, const Message*>> changed;  // (in A, in B), in number order
    int empty_a = 0, empty_b = 0;                                    // empty entries on each side
};

struct CatalogDiff {
    std::vector<std::string> header;  // one line per header field that differs
    int bound_a = 0, bound_b = 0;     // the highest group of each
    std::vector<GroupDiff> groups;    // the groups that differ, in group order
    bool equal() const { return header.empty() && bound_a == bound_b && groups.empty(); }
};

// Compares A with B. The result points into both catalogs.
CatalogDiff compare(const CatalogSource& a, const CatalogSource& b);

// The differences as text, one item a line, texts escaped as in a group
// file; with `stat`, counts only.
std::string format_diff(const CatalogDiff& diff, bool stat);

}  // namespace txc::dump
