// Two runs started together on one target: two txcslot runs on one image,
// two imports into one group file, two builds into one folder. Both changes
// are kept, or the folder holds one whole set of outputs, never a mix.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/checker/catalog_tree.h"
#include "tests/faults/tool_runs.h"

namespace txc::faults {
namespace {

std::pair<Result, Result> together(const std::vector<std::string>& a, const std::vector<std::string>& b,
                                   const fs::path& scratch) {
    const Started sa = start(a, scratch / "a.out"), sb = start(b, scratch / "b.out");
    Result ra = wait_for(sa), rb = wait_for(sb);
    return {ra, rb};
}

TEST(Together, TwoTxcslotRunsKeepBothValues) {
    Scratch s;
    for (int round = 0; round < 30; ++round) {
        const fs::path image = s.path() / "txc004en.dll";
        fs::copy_file(fs::path(TXC_OUT_DIR) / "txc004en.dll", image, fs::copy_options::overwrite_existing);
        const auto [a, b] = together({TXCSLOT, image.string(), "set", "hotfix", "HF-" + std::to_string(round)},
                                     {TXCSLOT, image.string(), "set", "description", "Round " + std::to_string(round)},
                                     s.path());
        EXPECT_EQ(a.status, 0) << a.output;
        EXPECT_EQ(b.status, 0) << b.output;
        const Result shown = run({TXCSLOT, image.string(), "show"}, s.path());
        EXPECT_EQ(shown.output, "hotfix       \"HF-" + std::to_string(round) + "\"\ndescription  \"Round " +
                                    std::to_string(round) + "\"\n")
            << "round " << round;
        EXPECT_EQ(leftovers(s.path()), std::vector<std::string>{});
    }
}

// Each PO file sets one text of group 54 and leaves the others empty, which
// keeps them: both changes must be in the group file.
TEST(Together, TwoImportsIntoOneGroupFileKeepBothChanges) {
    Scratch s;
    for (int round = 0; round < 10; ++round) {
        cat::test::CatalogTree tree(cat::test::base_tree());
        const fs::path fr = tree.catalog("txc004fr"), en = tree.catalog("txc004en");
        const fs::path full = s.path() / "full.po";
        ASSERT_EQ(run({TXCPO, "export", fr.string(), en.string(), "-o", full.string()}, s.path()).status, 0);
        const std::string exported = slurp(full);
        // Only group 54, every msgstr empty but the one that changes.
        auto only = [&](const std::string& number, const std::string& text) {
            std::string out;
            std::istringstream in(exported);
            std::string line, context;
            bool header = true;
            while (std::getline(in, line)) {
                if (line.rfind("msgctxt ", 0) == 0) {
                    header = false;
                    context = line;
                }
                if (!header && context.rfind("msgctxt \"54.", 0) != 0) continue;
                if (!header && line.rfind("msgstr ", 0) == 0)
                    line = context == "msgctxt \"54." + number + "\"" ? "msgstr \"" + text + "\"" : "msgstr \"\"";
                out += line + "\n";
            }
            return out;
        };
        const fs::path a = s.path() / "a.po", b = s.path() / "b.po";
        put(a, only("1", "La liste est vide."));
        put(b, only("4", "&Prochain"));
        const auto [ra, rb] =
            together({TXCPO, "import", "--data", tree.data().string(), a.string(), fr.string(), en.string()},
                     {TXCPO, "import", "--data", tree.data().string(), b.string(), fr.string(), en.string()}, s.path());
        EXPECT_EQ(ra.status, 0) << ra.output;
        EXPECT_EQ(rb.status, 0) << rb.output;
        const std::string group = slurp(fr / "054.txt");
        EXPECT_NE(group.find("\n1 La liste est vide.\n"), std::string::npos) << "round " << round << "\n" << group;
        EXPECT_NE(group.find("\n4 &Prochain\n"), std::string::npos) << "round " << round << "\n" << group;
    }
}

// Two catalogs built into one folder at once: the folder holds the whole set
// of one of them, never a mix.
TEST(Together, TwoBuildsIntoOneFolderLeaveOneWholeSet) {
    Scratch s;
    // Two catalogs that take about as long to build.
    const std::string fr = std::string(TXC_SOURCE_DIR) + "/catalogs/txc004fr",
                      de = std::string(TXC_SOURCE_DIR) + "/catalogs/txc004de";
    auto build = [&](const std::string& src, const fs::path& out) {
        return std::vector<std::string>{TXCBUILD,     src,      "--out-dir",
                                        out.string(), "--dump", (out / "messages.dump").string()};
    };
    const fs::path out = s.path() / "out";
    // The sets each gives alone.
    ASSERT_EQ(run(build(fr, out), s.path()).status, 0);
    const Files fr_set = snapshot(out);
    fs::remove_all(out);
    ASSERT_EQ(run(build(de, out), s.path()).status, 0);
    const Files de_set = snapshot(out);
    for (int round = 0; round < 100; ++round) {
        fs::remove_all(out);
        const auto [a, b] = round % 2 ? together(build(fr, out), build(de, out), s.path())
                                      : together(build(de, out), build(fr, out), s.path());
        EXPECT_EQ(a.status, 0) << a.output;
        EXPECT_EQ(b.status, 0) << b.output;
        const Files now = snapshot(out);
        EXPECT_TRUE(now == fr_set || now == de_set) << "round " << round << ": a mixed set";
    }
}

}  // namespace
}  // namespace txc::faults
