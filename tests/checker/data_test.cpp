// The shapes of the catalogs (catalogs/NAME/SHAPE) and their expected figures
// (tests/catalogs): they read without error, agree with each other, and hold
// the catalogs' known edges. The checker's rules table and the catalog
// folders name the same catalogs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "catalog_names.h"
#include "checker/catalogs.h"
#include "checker/directives.h"
#include "checker/expect.h"
#include "checker/shape.h"

namespace txc::cat {
namespace {

const std::filesystem::path catalogs_dir = std::filesystem::path(TXC_SOURCE_DIR) / "catalogs";
const std::filesystem::path figures_dir = TXC_FIGURES_DIR;

// The catalogs whose figures are expected: every NAME.figures beside all.figures.
std::vector<std::string> expected_catalogs() {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(figures_dir))
        if (entry.path().extension() == ".figures" && entry.path().stem() != "all")
            out.push_back(entry.path().stem().string());
    std::sort(out.begin(), out.end());
    return out;
}

Shape shape_of(const std::string& name) {
    Diagnostics diags;
    auto shape = read_shape(catalogs_dir, name, diags);
    EXPECT_TRUE(shape) << name;
    for (const auto& d : diags.list()) ADD_FAILURE() << Diagnostics::format(d);
    return shape ? *shape : Shape{};
}

std::map<std::string, std::string> figures_of(const std::string& name) {
    Diagnostics diags;
    auto e = read_expected(figures_dir / (name + ".figures"), diags);
    EXPECT_TRUE(e) << name;
    for (const auto& d : diags.list()) ADD_FAILURE() << Diagnostics::format(d);
    std::map<std::string, std::string> out;
    if (e) {
        EXPECT_EQ(e->catalog, name);
        for (const auto& f : e->figures) out[f.key] = f.value;
    }
    return out;
}

std::string group_list(const Shape& s) {
    std::string out;
    for (const auto& [g, numbers] : s.groups) out += (out.empty() ? "" : " ") + std::to_string(g);
    return out;
}

TEST(CatalogData, ShapesAgreeWithTheFigures) {
    size_t entries = 0, empties = 0;
    const std::vector<std::string> names = expected_catalogs();
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const Shape s = shape_of(name);
        auto f = figures_of(name);
        ASSERT_FALSE(s.groups.empty());
        EXPECT_EQ(f["bound"], std::to_string(s.groups.rbegin()->first));
        EXPECT_EQ(f["groups"], std::to_string(s.groups.size()));
        EXPECT_EQ(f["entries"], std::to_string(s.entries()));
        EXPECT_EQ(f["empty"], std::to_string(s.empties()));
        EXPECT_EQ(f["nonempty"], std::to_string(s.entries() - s.empties()));
        if (f.count("group_list")) {
            EXPECT_EQ(f["group_list"], group_list(s));
        }
        // Numbers begin at 1 and fit the entry's signed 16-bit field.
        for (const auto& [g, numbers] : s.groups) {
            EXPECT_GE(numbers.front(), 1) << g;
            EXPECT_LE(numbers.back(), 32767) << g;
        }
        entries += s.entries();
        empties += s.empties();
    }
    auto all = figures_of("all");
    EXPECT_EQ(all["entries"], std::to_string(entries));
    EXPECT_EQ(all["empty"], std::to_string(empties));
    EXPECT_EQ(all["nonempty"], std::to_string(entries - empties));
}

// A catalog is its folder and its line in the rules table: the two name the
// same catalogs, and each catalog's shape is in its folder.
TEST(CatalogData, TheRulesTableNamesTheCatalogFolders) {
    std::set<std::string> folders(std::begin(test::catalog_names), std::end(test::catalog_names)), table;
    for (const CatalogRules& r : all_catalogs()) table.insert(r.name);
    EXPECT_EQ(table, folders);
    for (const std::string& name : folders) {
        EXPECT_TRUE(std::filesystem::is_regular_file(catalogs_dir / name / std::string(shape_file_name))) << name;
    }
    // The translations, and only they, name their PO language.
    for (const CatalogRules& r : all_catalogs()) EXPECT_EQ(r.po_language.empty(), !r.translated) << r.name;
}

TEST(CatalogData, TranslationsHoldEnglishGroupsWhole) {
    const Shape en = shape_of("txc004en");
    for (const char* name : {"txc004fr", "txc004de", "txc004it", "txc004pl", "txc004ko", "txc004zt"}) {
        SCOPED_TRACE(name);
        const Shape t = shape_of(name);
        EXPECT_EQ(t.like, "txc004en");
        for (const auto& [g, numbers] : t.groups) {
            EXPECT_EQ(numbers, en.groups.at(g)) << g;
            EXPECT_EQ(t.empty.count(g) ? t.empty.at(g) : std::set<int>{},
                      en.empty.count(g) ? en.empty.at(g) : std::set<int>{});
        }
    }
}

// Where each group's run begins in the entry table: the count of all lower groups.
std::map<int, size_t> starts(const Shape& s) {
    std::map<int, size_t> out;
    size_t at = 0;
    for (const auto& [g, numbers] : s.groups) {
        out[g] = at;
        at += numbers.size();
    }
    return out;
}

TEST(CatalogData, EnglishCoreEdges) {
    const Shape en = shape_of("txc004en");
    const auto start = starts(en);
    struct Run {
        int group;
        size_t start, count;
    };
    for (Run r : {Run{54, 0, 20}, Run{55, 20, 7}, Run{56, 27, 81}, Run{756, 7764, 99}}) {
        EXPECT_EQ(start.at(r.group), r.start) << r.group;
        EXPECT_EQ(en.groups.at(r.group).size(), r.count) << r.group;
    }
    // The largest run is group 614's.
    auto largest = std::max_element(en.groups.begin(), en.groups.end(),
                                    [](const auto& a, const auto& b) { return a.second.size() < b.second.size(); });
    EXPECT_EQ(largest->first, 614);
    EXPECT_EQ(largest->second.size(), 939u);
    EXPECT_TRUE(en.holds(58, 37) && !en.holds(58, 38) && en.holds(58, 65));
    EXPECT_TRUE(en.holds(664, 100) && !en.holds(664, 99));
    EXPECT_TRUE(en.holds(756, 4608) && !en.holds(614, 967));
    EXPECT_TRUE(en.holds(613, 918) && en.holds(614, 810));
    EXPECT_EQ(en.empty.at(205).size(), 20u);
    EXPECT_TRUE(en.empty_at(205, 2) && !en.empty_at(205, 3));
    // The 35 groups that no translation holds, 3994 entries between them.
    std::set<int> translated;
    for (const char* name : {"txc004fr", "txc004de", "txc004it", "txc004pl", "txc004ko", "txc004zt"})
        for (const auto& [g, numbers] : shape_of(name).groups) translated.insert(g);
    size_t untranslated_groups = 0, untranslated_entries = 0;
    for (const auto& [g, numbers] : en.groups)
        if (!translated.count(g)) ++untranslated_groups, untranslated_entries += numbers.size();
    EXPECT_EQ(untranslated_groups, 35u);
    EXPECT_EQ(untranslated_entries, 3994u);
}

TEST(CatalogData, SingleGroupCatalogEdges) {
    const Shape icons = shape_of("txc054en");
    EXPECT_TRUE(icons.holds(542, 1024) && !icons.holds(542, 1025) && icons.holds(542, 2000));
    ASSERT_EQ(icons.placeholders.size(), 1u);
    EXPECT_EQ(icons.placeholders[0].text, "########");
    EXPECT_EQ(icons.placeholders[0].numbers.size(), 140u);
    const Shape security = shape_of("txc163en");
    EXPECT_TRUE(security.holds(823, 551) && !security.holds(823, 5) && security.holds(823, 810));
    const Shape zt = shape_of("txc004zt");
    EXPECT_EQ(zt.groups.at(615).size(), 79u);
}

TEST(CatalogData, VocabularyOfAllCatalogsIsTheCheckersOwn) {
    auto all = figures_of("all");
    // The forms the catalogs use are forms the checker knows; a known form
    // that no text uses any longer has no figure of its own.
    std::set<std::string> known(known_forms().begin(), known_forms().end());
    std::istringstream used(all["vocabulary"]);
    std::set<std::string> vocabulary;
    for (std::string f; used >> f;) {
        EXPECT_TRUE(known.count(f)) << f;
        vocabulary.insert(f);
    }
    // Each used form's expected uses add up to its row of final letters.
    std::map<std::string, long> rows;
    for (const std::string& f : known_forms()) {
        const std::string& v = all["uses:" + f];
        if (!vocabulary.count(f)) {
            EXPECT_TRUE(v.empty()) << f << " is not used, but has a figure";
            continue;
        }
        ASSERT_FALSE(v.empty()) << f;
        ASSERT_EQ(v[0], '~') << f;
        std::string row = final_letters(f) == "Z" ? "z" : final_letters(f);
        rows[row] += std::stol(v.substr(1));
    }
    for (const auto& [row, n] : rows) EXPECT_EQ(all["final:" + row], "~" + std::to_string(n)) << row;
}

}  // namespace
}  // namespace txc::cat
