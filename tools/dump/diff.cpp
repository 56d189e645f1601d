/*
 * Compares two catalogs and renders the result as text. compare indexes the messages of both sides
 * by group and number, walks the union of the groups and records what was removed, changed or
 * added; format_diff then prints that record in full or as counts. The index and the result hold
 * pointers to the messages, so both catalogs must stay alive and unmodified until the text has
 * been made.
 */
#include "dump/diff.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace txc::dump {

namespace {

using Groups = std::map<int, std::map<int, const Message*>>;

// emplace keeps the first message of a repeated group and number; later ones take no part in the
// comparison. The maps also give the ascending order that the result lists rely on.
Groups by_group(const CatalogSource& c) {
    Groups g;
    for (const Message& m : c.messages) g[m.group].emplace(m.number, &m);
    return g;
}

// Taken from the messages, empty entries included. A catalog without messages gives 0, the same as
// one whose messages are all in group 0.
int bound(const CatalogSource& c) {
    int b = 0;
    for (const Message& m : c.messages) b = std::max(b, m.group);
    return b;
}

std::string in_quotes(const std::string& s) {
    return "\"" + encode_text(s) + "\"";
}

std::string hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", v);
    return buf;
}

// T is deduced from the values and from `show` alike, which is why the show functions take even a
// number by const reference. Equal values add no line.
template <typename T>
void field(std::vector<std::string>& out, const char* name, const T& a, const T& b, std::string (*show)(const T&)) {
    if (a != b) out.push_back(std::string(name) + " " + show(a) + " -> " + show(b));
}

std::string show_text(const std::string& s) {
    return in_quotes(s);
}
std::string show_number(const uint32_t& v) {
    return std::to_string(v);
}
std::string show_tag(const uint32_t& v) {
    return hex(v);
}

int empties(const std::map<int, const Message*>& group) {
    return static_cast<int>(std::count_if(group.begin(), group.end(), [](auto& e) { return e.second->text.empty(); }));
}

// "54.3 text", or "54.3" alone for an empty entry, as in a group file.
std::string entry(const Message& m) {
    std::string s = std::to_string(m.group) + "." + std::to_string(m.number);
    return m.text.empty() ? s : s + " " + encode_text(m.text);
}

// The empty counts appear when they differ, as in "0 added, 0 removed, 1 changed; empty entries 2
// -> 3" when one text has been emptied.
std::string counts(const GroupDiff& g) {
    std::string s = std::to_string(g.added.size()) + " added, " + std::to_string(g.removed.size()) + " removed, " +
                    std::to_string(g.changed.size()) + " changed";
    if (g.empty_a != g.empty_b)
        s += "; empty entries " + std::to_string(g.empty_a) + " -> " + std::to_string(g.empty_b);
    return s;
}

}  // namespace

CatalogDiff compare(const CatalogSource& a, const CatalogSource& b) {
    CatalogDiff d;
    field(d.header, "name", a.name, b.name, show_text);
    field(d.header, "tag", a.tag, b.tag, show_tag);
    field(d.header, "build_date", a.stamps.build_date, b.stamps.build_date, show_text);
    field(d.header, "build_time", a.stamps.build_time, b.stamps.build_time, show_number);
    field(d.header, "file_time", a.stamps.file_time, b.stamps.file_time, show_number);
    field(d.header, "build_unit", a.stamps.build_unit, b.stamps.build_unit, show_text);
    field(d.header, "area_path", a.stamps.area_path, b.stamps.area_path, show_text);
    d.bound_a = bound(a);
    d.bound_b = bound(b);

    const Groups ga = by_group(a), gb = by_group(b);
    // Stands in for a group that one side lacks, so that its messages all count as added or
    // removed. It is a const lvalue like the maps in ga and gb, which lets ma and mb bind to a map
    // without copying it.
    static const std::map<int, const Message*> none;
    std::vector<int> groups;
    for (auto& [g, _] : ga) groups.push_back(g);
    for (auto& [g, _] : gb)
        if (!ga.count(g)) groups.push_back(g);
    // Groups found only in B were appended after those of A: {1, 5} and {3, 5} give 1, 5, 3 before
    // the sort.
    std::sort(groups.begin(), groups.end());
    for (int g : groups) {
        auto ia = ga.find(g), ib = gb.find(g);
        const auto& ma = ia == ga.end() ? none : ia->second;
        const auto& mb = ib == gb.end() ? none : ib->second;
        GroupDiff gd;
        gd.group = g;
        gd.empty_a = empties(ma);
        gd.empty_b = empties(mb);
        for (auto& [n, m] : ma) {
            auto other = mb.find(n);
            if (other == mb.end()) gd.removed.push_back(m);
            else if (other->second->text != m->text) gd.changed.emplace_back(m, other->second);
        }
        for (auto& [n, m] : mb)
            if (!ma.count(n)) gd.added.push_back(m);
        // The empty counts need no test here: if both sides have the same numbers with the same
        // texts, the counts are equal too.
        if (!gd.added.empty() || !gd.removed.empty() || !gd.changed.empty()) d.groups.push_back(std::move(gd));
    }
    return d;
}

std::string format_diff(const CatalogDiff& d, bool stat) {
    std::string out;
    for (const std::string& h : d.header) out += h + "\n";
    if (d.bound_a != d.bound_b)
        out += "group bound " + std::to_string(d.bound_a) + " -> " + std::to_string(d.bound_b) + "\n";
    size_t added = 0, removed = 0, changed = 0;
    for (const GroupDiff& g : d.groups) {
        out += "group " + std::to_string(g.group) + ": " + counts(g) + "\n";
        added += g.added.size();
        removed += g.removed.size();
        changed += g.changed.size();
        // The totals are summed before this point, so the short form has them as well. The full
        // form lists removals, then additions, then changes, each list in number order.
        if (stat) continue;
        for (const Message* m : g.removed) out += "- " + entry(*m) + "\n";
        for (const Message* m : g.added) out += "+ " + entry(*m) + "\n";
        for (auto [ma, mb] : g.changed) out += "< " + entry(*ma) + "\n> " + entry(*mb) + "\n";
    }
    // Equal catalogs give an empty string in both forms. A differing bound has its own line above
    // and is not counted here; if nothing but the name differs, the line reads "total: 0 added, 0
    // removed, 0 changed in 0 groups; 1 header field differs".
    if (stat && !d.equal())
        out += "total: " + std::to_string(added) + " added, " + std::to_string(removed) + " removed, " +
               std::to_string(changed) + " changed in " + std::to_string(d.groups.size()) +
               (d.groups.size() == 1 ? " group" : " groups") + "; " + std::to_string(d.header.size()) +
               (d.header.size() == 1 ? " header field differs\n" : " header fields differ\n");
    return out;
}

}  // namespace txc::dump
