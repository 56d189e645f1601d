// The expected shape of a catalog: its groups, the numbers that each holds,
// its empty entries and the numbers that hold a placeholder text. Read from
// the file SHAPE in the catalog's folder:
//
//   catalog txc004en
//   group 58: 1-37 65-77
//   empty 205: 2 17 19
//   like txc004en: 54 55 56            (those groups of another shape, with their empty entries)
//   placeholder 542 "########": 72 177 854-978
//
// Lines starting with "#" are comments.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "checker/model.h"
#include "common/diagnostics.h"

namespace txc::cat {

struct Placeholder {
    int group = 0;
    std::string text;
    std::set<int> numbers;
};

struct Shape {
    std::string catalog;
    std::string file;
    std::map<int, std::vector<int>> groups;  // ascending numbers
    std::map<int, std::set<int>> empty;
    std::vector<Placeholder> placeholders;
    std::string like;                             // the shape whose groups a translation takes, if any
    std::map<int, std::vector<int>> like_groups;  // every group of that shape

    bool holds(int group, int number) const;
    bool holds_group(int group) const { return groups.count(group) != 0; }
    bool empty_at(int group, int number) const;
    int last_number(int group) const;  // 0 for a group that the shape lacks
    size_t entries() const;
    size_t empties() const;
};

// "1-37 65-77" for {1..37, 65..77}.
std::string ranges_text(const std::vector<int>& numbers);

// A catalog's shape lives beside its sources, as SHAPE in its folder. The
// shapes are found through a folder `dir`: a folder of catalogs, which gives
// dir/NAME/SHAPE, or one of shapes alone (written by tests and benchmarks for
// generated catalogs), which gives dir/NAME.shape where dir holds no folder
// NAME.
inline constexpr std::string_view shape_file_name = "SHAPE";
std::filesystem::path shape_file(const std::filesystem::path& dir, const std::string& name);

// Reads the shape of `name` through `data_dir` (and the shape that a "like"
// line names, through the same folder).
std::optional<Shape> read_shape(const std::filesystem::path& data_dir, const std::string& name, Diagnostics& diags);

// Compares a catalog with its shape: every (group, number) of the catalog is
// one of the shape's, and an entry is empty exactly where the shape says.
// With `complete`, every group and number of the shape must also be there.
// For a shape taken "like" another (a translation's, like the English core
// catalog's), the messages say what that other catalog holds.
void check_shape(const Catalog& catalog, const Shape& shape, bool complete, Diagnostics& diags);

// What a catalog still lacks of its shape.
struct Gap {
    std::vector<int> missing_groups;
    std::map<int, std::vector<int>> missing_numbers;  // groups that are there but not whole
    size_t missing_entries = 0;
    bool none() const { return missing_groups.empty() && missing_numbers.empty(); }
};
Gap gap(const Catalog& catalog, const Shape& shape);

}  // namespace txc::cat
