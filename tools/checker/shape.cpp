/*
 * Reads shape files, which list the groups and numbers a catalog should hold, and compares
 * catalogs with them. read_shape finds the file, splits it into lines and each line into keyword,
 * subject and number list, then fills a Shape; a translation's shape copies groups from another
 * shape through a "like" line. Reading goes on after a bad line so that one run reports many
 * problems, but a shape with an error is not returned. check_shape reports entries that do not fit
 * and, for a catalog declared complete, what gap finds missing. The number lists must stay
 * ascending, as lookups and range texts depend on it.
 */
#include "checker/shape.h"

#include <algorithm>
#include <charconv>
#include <sstream>

#include "common/atomic_file.h"

namespace fs = std::filesystem;

namespace txc::cat {

// The binary search needs ascending numbers, which parse_ranges enforces for shapes read from a
// file.
bool Shape::holds(int g, int n) const {
    auto it = groups.find(g);
    return it != groups.end() && std::binary_search(it->second.begin(), it->second.end(), n);
}

bool Shape::empty_at(int g, int n) const {
    auto it = empty.find(g);
    return it != empty.end() && it->second.count(n);
}

// Gives 0 for an unknown group or one without numbers; otherwise the last element is the highest,
// as the list ascends.
int Shape::last_number(int g) const {
    auto it = groups.find(g);
    return it == groups.end() || it->second.empty() ? 0 : it->second.back();
}

size_t Shape::entries() const {
    size_t n = 0;
    for (const auto& [g, numbers] : groups) n += numbers.size();
    return n;
}

size_t Shape::empties() const {
    size_t n = 0;
    for (const auto& [g, numbers] : empty) n += numbers.size();
    return n;
}

// Writes runs of consecutive numbers as ranges, the form that parse_ranges reads: 1 2 3 5 gives
// "1-3 5". A number standing alone gets no dash, and an empty list gives an empty text.
std::string ranges_text(const std::vector<int>& numbers) {
    std::string out;
    for (size_t i = 0; i < numbers.size();) {
        size_t j = i;
        while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) ++j;
        if (!out.empty()) out += ' ';
        out += std::to_string(numbers[i]);
        if (j > i) out += "-" + std::to_string(numbers[j]);
        i = j + 1;
    }
    return out;
}

namespace {

// Accepts a text only if it is a number from end to end, so "12x" fails though from_chars reads
// the 12. A number too large for int fails through the error code. A minus sign is accepted here,
// so callers check the range themselves.
bool parse_number(std::string_view s, int& n) {
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    return ec == std::errc() && end == s.data() + s.size() && !s.empty();
}

// The numbers that a shape line lists: message numbers, or group numbers.
struct Bounds {
    // Both ends belong to the range.
    int low, high;
    const char* what;  // "message numbers", followed by their range
};
constexpr Bounds message_numbers{min_message, max_message, "message numbers"};
constexpr Bounds group_numbers{0, max_group, "group numbers"};

// "1-37 65 77-80" -> ascending numbers; false on a malformed or unordered
// list, or on a number out of `bounds`.
bool parse_ranges(std::string_view s, const Bounds& bounds, std::vector<int>& out, std::string& problem) {
    std::istringstream in{std::string(s)};
    std::string item;
    while (in >> item) {
        // The search starts at the second character, so that the sign of "-3" is not taken for a
        // range dash; such an item parses as a number and is then refused as out of range.
        size_t dash = item.find('-', 1);
        int lo = 0, hi = 0;
        bool ok;
        if (dash == std::string::npos) {
            ok = parse_number(item, lo);
            hi = lo;
        } else {
            ok = parse_number(std::string_view(item).substr(0, dash), lo) &&
                 parse_number(std::string_view(item).substr(dash + 1), hi);
        }
        if (!ok) {
            problem = "'" + item + "' is not a number or a range N-M";
            return false;
        }
        // Tested before the range is expanded, so a huge upper end never reaches the loop that
        // adds each number.
        if (lo < bounds.low || hi > bounds.high) {
            problem = "'" + item + "' is out of range: " + bounds.what + " run from " + std::to_string(bounds.low) +
                      " to " + std::to_string(bounds.high);
            return false;
        }
        // Comparing with the last number added refuses duplicates and overlaps as well as
        // disorder: in "1-5 5-8" the second item starts at 5, which is not above 5. On failure the
        // earlier items stay in `out`, so callers must not use it.
        if (hi < lo || (!out.empty() && lo <= out.back())) {
            problem = "numbers must ascend: '" + item + "'";
            return false;
        }
        for (int n = lo; n <= hi; ++n) out.push_back(n);
    }
    return true;
}

// "like txc004en: 1-37 65" gives the keyword "like", the subject "txc004en" and the list "1-37
// 65".
struct ShapeLine {
    std::string keyword;
    std::string subject;  // after the keyword, up to the colon
    std::string list;     // after the colon
};

bool split_line(const std::string& line, ShapeLine& out) {
    size_t sp = line.find(' ');
    if (sp == std::string::npos) return false;
    out.keyword = line.substr(0, sp);
    size_t colon = line.find(": ", sp);
    // A catalog line has no list, so it is taken whole before the colon is required.
    if (out.keyword == "catalog") {
        out.subject = line.substr(sp + 1);
        return true;
    }
    // A colon at the very end stands for an empty list, as in "group 7:", which yields a group
    // without numbers. The line holds at least the space found above, so back() is valid.
    if (colon == std::string::npos) {
        if (line.back() != ':') return false;
        colon = line.size() - 1;
    }
    out.subject = line.substr(sp + 1, colon - sp - 1);
    out.list = colon + 2 <= line.size() ? line.substr(colon + 2) : "";
    return true;
}

bool read_lines(const fs::path& path, std::vector<std::string>& lines) {
    std::string content;
    if (!read_file(path, content)) return false;
    std::istringstream in(content);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return true;
}

// Reads one shape, calling itself once for the shape that a "like" line names. `depth` is 0 for
// the shape asked for and 1 for the one it builds on.
std::optional<Shape> read_shape_file(const fs::path& data_dir, const std::string& name, Diagnostics& diags, int depth) {
    const fs::path path = shape_file(data_dir, name);
    const std::string file = path.string();
    std::vector<std::string> lines;
    if (!read_lines(path, lines)) {
        diags.error(file, 0, "cannot read the shape of " + name);
        return std::nullopt;
    }
    // `diags` may already hold errors from elsewhere, so only an increase counts against this
    // shape. Errors in the shape it is like are reported in the same place and fail this one too.
    const int errors_before = diags.errors();
    Shape shape;
    shape.file = file;
    for (size_t i = 0; i < lines.size(); ++i) {
        const int lineno = static_cast<int>(i) + 1;
        const std::string& line = lines[i];
        if (line.empty() || line[0] == '#') continue;
        ShapeLine l;
        std::vector<int> numbers;
        std::string problem;
        if (!split_line(line, l)) {
            diags.error(file, lineno,
                        "a shape line is 'catalog NAME', 'group G: NUMBERS', 'empty G: NUMBERS', "
                        "'like NAME: GROUPS' or 'placeholder G \"TEXT\": NUMBERS'");
            continue;
        }
        if (l.keyword == "catalog") {
            shape.catalog = l.subject;
            if (l.subject != name) diags.error(file, lineno, "this is the shape of " + name + ", not of " + l.subject);
            continue;
        }
        // The list is parsed before the keyword is known to be valid; only "like" lists groups,
        // while the other keywords list message numbers.
        if (!parse_ranges(l.list, l.keyword == "like" ? group_numbers : message_numbers, numbers, problem)) {
            diags.error(file, lineno, problem);
            continue;
        }
        int g = 0;
        if (l.keyword == "group" || l.keyword == "empty") {
            if (!parse_number(l.subject, g) || g < 0 || g > max_group) {
                diags.error(file, lineno, "'" + l.subject + "' is not a group number");
                continue;
            }
            if (l.keyword == "group") {
                if (shape.groups.count(g)) diags.error(file, lineno, "group " + l.subject + " is given twice");
                shape.groups[g] = numbers;
            } else {
                // Several "empty" lines for one group add up, unlike "group" lines, where a second
                // one is an error.
                shape.empty[g].insert(numbers.begin(), numbers.end());
            }
        } else if (l.keyword == "like") {
            // The depth test ends the recursion at one level, so a shape that names itself, or two
            // that name each other, gets an error instead of an endless read.
            if (depth > 0 || !shape.like.empty()) {
                diags.error(file, lineno, "a shape takes its groups from one other shape, which takes none");
                continue;
            }
            auto base = read_shape_file(data_dir, l.subject, diags, depth + 1);
            if (!base) continue;
            shape.like = l.subject;
            // Keeps every group of the base, not just those listed here, so that check_shape can
            // tell a group that the base lacks from one that this catalog leaves out.
            shape.like_groups = base->groups;
            for (int bg : numbers) {
                auto it = base->groups.find(bg);
                if (it == base->groups.end()) {
                    diags.error(file, lineno, l.subject + " has no group " + std::to_string(bg));
                    continue;
                }
                // Copies the numbers, and below the empty entries, because `base` goes away at the
                // end of this branch.
                shape.groups[bg] = it->second;
                if (auto e = base->empty.find(bg); e != base->empty.end()) shape.empty[bg] = e->second;
            }
        } else if (l.keyword == "placeholder") {
            size_t q = l.subject.find(" \"");
            if (q == std::string::npos || l.subject.back() != '"' || !parse_number(l.subject.substr(0, q), g) ||
                g < 0 || g > max_group) {
                diags.error(file, lineno, "a placeholder line is 'placeholder G \"TEXT\": NUMBERS'");
                continue;
            }
            // Cuts the text out of its quotes: in the subject 12 "TEXT" the blank is at 2 and the
            // length is 9, so 4 characters are taken from position 4.
            shape.placeholders.push_back(
                {g, l.subject.substr(q + 2, l.subject.size() - q - 3), {numbers.begin(), numbers.end()}});
        } else {
            diags.error(file, lineno, "unknown shape line '" + l.keyword + "'");
        }
    }
    if (shape.catalog.empty()) diags.error(file, 0, "the shape names no catalog ('catalog NAME')");
    // Checked after the last line, so an "empty" line may stand before the "group" line that it
    // belongs to.
    for (const auto& [g, numbers] : shape.empty)
        for (int n : numbers)
            if (!shape.holds(g, n))
                diags.error(file, 0,
                            "empty entry " + std::to_string(g) + "." + std::to_string(n) +
                                " is not one of the shape's numbers");
    if (diags.errors() != errors_before) return std::nullopt;
    return shape;
}

std::string entries_text(size_t n) {
    return std::to_string(n) + (n == 1 ? " entry" : " entries");
}

}  // namespace

// The single file is chosen only when there is no folder of that name. Otherwise the path inside
// the folder is returned even if nothing is there, and the reader reports it. The error_code
// overloads keep a failed lookup from throwing.
fs::path shape_file(const fs::path& dir, const std::string& name) {
    std::error_code ec;
    const fs::path alone = dir / (name + ".shape");
    if (!fs::is_directory(dir / name, ec) && fs::exists(alone, ec)) return alone;
    return dir / name / std::string(shape_file_name);
}

std::optional<Shape> read_shape(const fs::path& data_dir, const std::string& name, Diagnostics& diags) {
    return read_shape_file(data_dir, name, diags, 0);
}

// Checks in two directions: first each group and entry the catalog has against the shape, then, if
// `complete` is set, the shape's numbers against the catalog. Messages speak of the base shape
// when there is one, as a translation's numbers come from it.
void check_shape(const Catalog& cat, const Shape& shape, bool complete, Diagnostics& diags) {
    const bool translation = !shape.like.empty();
    for (const auto& [g, texts] : cat.groups) {
        auto expected = shape.groups.find(g);
        // One error stands for the whole group; its texts are not checked, since there are no
        // numbers to compare them with.
        if (expected == shape.groups.end()) {
            std::string why = translation && !shape.like_groups.count(g)
                                  ? shape.like + " has no group " + std::to_string(g) +
                                        ", and a translation holds no group that English lacks"
                                  : cat.name + " holds no group " + std::to_string(g);
            diags.error(cat.group_file(g), 0, why);
            continue;
        }
        const std::string numbers = ranges_text(expected->second);
        for (const Text* t : texts) {
            const Message& m = t->message;
            const int n = t->number();
            if (!shape.holds(g, n)) {
                diags.error(m.file, m.line,
                            "group " + std::to_string(g) + (translation ? " of " + shape.like : "") +
                                " holds no number " + std::to_string(n) + " (its numbers: " + numbers + ")");
                continue;
            }
            const std::string who = translation ? shape.like : cat.name;
            // Empty and written entries must match the shape both ways: a text missing where one
            // is expected is an error, and so is a text where the shape has an empty entry.
            if (t->empty() && !shape.empty_at(g, n))
                diags.error(m.file, m.line,
                            "an empty entry where " + who + " has a text: " + std::to_string(g) + "." +
                                std::to_string(n) + " needs one");
            else if (!t->empty() && shape.empty_at(g, n))
                diags.error(m.file, m.line,
                            std::to_string(g) + "." + std::to_string(n) + " is an empty entry in " + who +
                                ": it takes no text (write the number alone)");
        }
    }
    // An unfinished catalog may have gaps, so they are errors only once it is declared complete.
    if (!complete) return;
    const Gap missing = gap(cat, shape);
    for (int g : missing.missing_groups) {
        // at() cannot throw here, since gap takes its group numbers from this same map.
        const auto& numbers = shape.groups.at(g);
        diags.error(cat.dir, 0,
                    "group " + std::to_string(g) + " is missing (" + entries_text(numbers.size()) + ": " +
                        ranges_text(numbers) + ")");
    }
    for (const auto& [g, numbers] : missing.missing_numbers)
        diags.error(cat.group_file(g), 0,
                    "group " + std::to_string(g) + " lacks " + std::to_string(numbers.size()) + " of its " +
                        std::to_string(shape.groups.at(g).size()) + " numbers: " + ranges_text(numbers));
}

// Lists what the shape has and the catalog does not. A group that is absent altogether is named
// once, without its numbers, while a group held in part gets a list of those it lacks. The entry
// count covers both: an absent group of 40 and 2 numbers lacking elsewhere make 42.
Gap gap(const Catalog& cat, const Shape& shape) {
    Gap out;
    for (const auto& [g, numbers] : shape.groups) {
        if (!cat.group(g)) {
            out.missing_groups.push_back(g);
            out.missing_entries += numbers.size();
            continue;
        }
        std::vector<int> lacking;
        // Looks only for the presence of an entry, not its text; check_shape judges separately
        // whether an entry may be empty.
        for (int n : numbers)
            if (!cat.find(g, n)) lacking.push_back(n);
        if (!lacking.empty()) {
            // Counted before the list is moved away, after which its size can no longer be relied
            // on.
            out.missing_entries += lacking.size();
            out.missing_numbers[g] = std::move(lacking);
        }
    }
    return out;
}

}  // namespace txc::cat
