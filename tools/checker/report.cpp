/*
 * Prints a catalog's stats as plain text: print_figures a table of found values against expected
 * ones, print_gap what is lacking of a shape. A row without an expected value is shown but not
 * judged.
 */
#include "checker/report.h"

namespace txc::cat {

namespace {

const char* tolerance_name(Tolerance t) {
    switch (t) {
        case Tolerance::exact: return "exact";
        case Tolerance::within_10_percent: return "within 10 %";
        case Tolerance::range: return "range";
        case Tolerance::words: return "exact words";
    }
    return "";
}

// The widest value that still fits in its column; a longer one sends the values of its row to
// lines of their own.
constexpr int value_width = 14;

}  // namespace

int print_figures(std::FILE* out, const std::string& title, const std::vector<Comparison>& rows) {
    int differ = 0;
    std::fprintf(out, "%s\n  %-28s %-*s %-*s %-12s\n", title.c_str(), "figure", value_width, "found", value_width,
                 "expected", "kind");
    for (const Comparison& c : rows) {
        const bool expected = !c.expected.empty();
        const char* verdict = !expected ? "" : c.matches ? "ok" : "DIFFERS";
        // Adds 1 or 0; a figure with nothing expected does not count as differing.
        differ += expected && !c.matches;
        const std::string found = c.actual.empty() ? "-" : c.actual;
        const char* kind = expected ? tolerance_name(c.tolerance) : "";
        // Both values have to fit. If the found one has 20 characters and the expected one 3, both
        // columns say "(below)" and both values follow under the row.
        if (found.size() <= value_width && c.expected.size() <= value_width) {
            std::fprintf(out, "  %-28s %-*s %-*s %-12s %s\n", c.key.c_str(), value_width, found.c_str(), value_width,
                         c.expected.c_str(), kind, verdict);
        } else {
            std::fprintf(out, "  %-28s %-*s %-*s %-12s %s\n", c.key.c_str(), value_width, "(below)", value_width,
                         expected ? "(below)" : "", kind, verdict);
            std::fprintf(out, "      found:    %s\n", found.c_str());
            if (expected) std::fprintf(out, "      expected: %s\n", c.expected.c_str());
        }
    }
    return differ;
}

void print_gap(std::FILE* out, const Shape& shape, const Gap& gap) {
    if (gap.none()) {
        std::fprintf(out, "  shape: complete (%zu groups, %zu entries)\n", shape.groups.size(), shape.entries());
        return;
    }
    std::fprintf(out, "  gap: %zu of %zu groups missing, %zu of %zu entries missing\n", gap.missing_groups.size(),
                 shape.groups.size(), gap.missing_entries, shape.entries());
    if (!gap.missing_groups.empty()) {
        std::string list;
        for (int g : gap.missing_groups) list += " " + std::to_string(g);
        std::fprintf(out, "    missing groups:%s\n", list.c_str());
    }
    if (!gap.missing_numbers.empty()) {
        std::string list;
        // A group 12 that lacks 3 of its 40 numbers is listed as "12 (3 of 40 missing)". The total
        // comes from at(), which throws for a group the shape does not have, so the gap must
        // belong to this same shape.
        for (const auto& [g, numbers] : gap.missing_numbers)
            list += " " + std::to_string(g) + " (" + std::to_string(numbers.size()) + " of " +
                    std::to_string(shape.groups.at(g).size()) + " missing)";
        std::fprintf(out, "    incomplete groups:%s\n", list.c_str());
    }
}

}  // namespace txc::cat
