#include "builder/layout.h"

#include <gtest/gtest.h>

#include "fixture.h"

namespace txc {
namespace {

CatalogLayout lay_out_files(const std::map<std::string, std::string>& groups) {
    std::map<std::string, std::string> files = groups;
    files["catalog.txt"] = test::good_header;
    test::SourceDir dir(files);
    Diagnostics diags;
    const SourceRead read = read_catalog(dir.path(), diags);
    EXPECT_TRUE(read.clean());
    return read.clean() ? lay_out(read.source) : CatalogLayout{};
}

TEST(Layout, SingleHighGroupHasARowForEveryLowerGroup) {
    auto l = lay_out_files({{"615.txt", "group 615\n2 b\n1 a\n3 c\n"}});
    EXPECT_EQ(l.group_bound, 615);
    ASSERT_EQ(l.group_start.size(), 616u);
    ASSERT_EQ(l.group_count.size(), 616u);
    for (int g = 0; g < 615; ++g) {
        EXPECT_EQ(l.group_start[g], -1);
        EXPECT_EQ(l.group_count[g], 0);
    }
    EXPECT_EQ(l.group_start[615], 0);
    EXPECT_EQ(l.group_count[615], 3);
}

TEST(Layout, SortsBySignedNumberAndRunsFollowEachOther) {
    auto l = lay_out_files({{"056.txt", "group 56\n1 x\n"},
                            {"054.txt", "group 54\n1 one\n-1 minus one\n32767 top\n-32768 bottom\n"}});
    ASSERT_EQ(l.entries.size(), 5u);
    const int numbers[] = {-32768, -1, 1, 32767, 1};
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(l.entries[i].number, numbers[i]);
    EXPECT_EQ(l.group_start[54], 0);
    EXPECT_EQ(l.group_count[54], 4);
    EXPECT_EQ(l.group_start[55], -1);
    EXPECT_EQ(l.group_count[55], 0);
    EXPECT_EQ(l.group_start[56], 4);
    EXPECT_EQ(l.group_count[56], 1);
}

TEST(Layout, StoresEachDistinctTextOnceAndEmptyTextsApart) {
    auto l = lay_out_files({{"613.txt", "group 613\n918 Large Icons\n919 Small Icons\n920\n"},
                            {"614.txt", "group 614\n810 Large Icons\n811\n812 Large Icons \\s\n"}});
    ASSERT_EQ(l.entries.size(), 6u);
    EXPECT_EQ(l.entries[0].text, l.entries[3].text);  // 613.918 and 614.810
    EXPECT_NE(l.entries[0].text, l.entries[5].text);  // trailing blanks make another text
    EXPECT_EQ(l.entries[2].text, LaidOutEntry::empty);
    EXPECT_EQ(l.entries[4].text, LaidOutEntry::empty);
    EXPECT_EQ(l.distinct_texts, 4u);  // two names, the blank-ended one, the empty text
    EXPECT_EQ(l.pool, std::string("Large Icons\0Small Icons\0Large Icons  \0", 38));
}

}  // namespace
}  // namespace txc
