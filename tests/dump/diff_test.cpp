// txcdiff on two small source folders that differ in every way it reports:
// header fields, the group bound, groups added and removed whole, texts
// changed, emptied and filled, and escapes in the texts it prints.
#include <gtest/gtest.h>

#include <map>

#include "tests/image_file/built_images.h"
#include "tests/unit/fixture.h"

namespace txc::test {
namespace {

// The catalog's tag as the README defines it: the FNV-1a hash of its name.
uint32_t fnv1a(std::string_view s) {
    // The offset basis and prime are those of 32-bit FNV-1a. Unsigned arithmetic wraps modulo
    // 2^32, which the hash relies on, and an empty string gives the basis itself.
    uint32_t h = 2166136261u;
    // Each byte is taken as unsigned: a signed char above 0x7F would sign-extend and flip the
    // upper 24 bits too. The xor comes before the multiplication; the other order is plain FNV-1.
    for (unsigned char c : s) h = (h ^ c) * 16777619u;
    return h;
}

// Only the unit varies, so two sources made here agree in name, tag and stamps and can differ in
// the header by build_unit alone.
std::string header(const std::string& unit) {
    // The tag takes 11 bytes: "0x", eight padded digits and the terminating zero.
    char tag[16];
    std::snprintf(tag, sizeof tag, "0x%08X", fnv1a("txc998xx"));
    // clang-format off
    return std::string("name \"txc998xx\"\ntag ") + tag +
           "\nbuild_date \"Aug  9 2016\"\nbuild_time 1470764759\nfile_time 1470764764\n"
           "build_unit \"" + unit + "\"\narea_path \"/zor/wky/kel-v930m2\"\n";
    // clang-format on
}

struct Diff {
    int status;
    std::string out;
};

// Anything on stderr fails the test, but the result is still returned, since the fatal ASSERT
// macros cannot be used in a function that returns a value.
Diff txcdiff(const SourceDir& a, const SourceDir& b, bool stat) {
    TempDir tmp;
    RunResult r = run(std::string(TXCDIFF) + (stat ? " --stat " : " ") + shell_quoted(a.path().string()) + " " +
                          shell_quoted(b.path().string()),
                      tmp.path());
    EXPECT_EQ(r.err, "");
    return {r.status, r.out};
}

TEST(Diff, ReportsEveryKindOfDifferenceBetweenTwoSources) {
    const SourceDir a({{"catalog.txt", header("coremsg")},
                       {"001.txt", "group 1\n1 Same.\n2 Old text.\n3\n4 Emptied.\n"},
                       {"005.txt", "group 5\n1 Gone with its group.\n"},
                       {"007.txt", "group 7\n1 Kept.\n"}},
                      "txc998xx");
    // Against the first source, 1.2 is changed, 1.3 filled, 1.4 emptied and 1.5 added without a
    // text. That is one added and three changed, and the empty entries go from one (1.3) to two
    // (1.4 and 1.5).
    const SourceDir b({{"catalog.txt", header("coretxc")},
                       {"001.txt", "group 1\n1 Same.\n2 New \\\\ text\\s\n3 Filled.\n4\n5\n"},
                       {"007.txt", "group 7\n1 Kept.\n"},
                       {"009.txt", "group 9\n-1 A new group, \\u00e9.\n"}},
                      "txc998xx");
    const Diff d = txcdiff(a, b, false);
    EXPECT_EQ(d.status, 1);
    EXPECT_EQ(d.out,
              "build_unit \"coremsg\" -> \"coretxc\"\n"
              "group bound 7 -> 9\n"
              "group 1: 1 added, 0 removed, 3 changed; empty entries 1 -> 2\n"
              "+ 1.5\n"
              "< 1.2 Old text.\n"
              "> 1.2 New \\\\ text\\s\n"
              "< 1.3\n"
              "> 1.3 Filled.\n"
              "< 1.4 Emptied.\n"
              "> 1.4\n"
              "group 5: 0 added, 1 removed, 0 changed\n"
              "- 5.1 Gone with its group.\n"
              "group 9: 1 added, 0 removed, 0 changed\n"
              "+ 9.-1 A new group, \xC3\xA9.\n");
    const Diff s = txcdiff(a, b, true);
    EXPECT_EQ(s.status, 1);
    // The message lines are gone and a total follows: 1+0+1 added, 0+1+0 removed, 3+0+0 changed.
    // The group bound has its own line but is not counted as a header field.
    EXPECT_EQ(s.out,
              "build_unit \"coremsg\" -> \"coretxc\"\n"
              "group bound 7 -> 9\n"
              "group 1: 1 added, 0 removed, 3 changed; empty entries 1 -> 2\n"
              "group 5: 0 added, 1 removed, 0 changed\n"
              "group 9: 1 added, 0 removed, 0 changed\n"
              "total: 2 added, 1 removed, 3 changed in 3 groups; 1 header field differs\n");
    // A folder against itself, and the same messages in another order.
    EXPECT_EQ(txcdiff(a, a, false).status, 0);
    const SourceDir a2({{"catalog.txt", header("coremsg")},
                        {"001.txt", "# the same, reordered\ngroup 1\n4 Emptied.\n3\n1 Same.\n2 Old text.\n"},
                        {"005.txt", "group 5\n1 Gone with its group.\n"},
                        {"007.txt", "group 7\n1 Kept.\n"}},
                       "txc998xx");
    const Diff same = txcdiff(a, a2, false);
    EXPECT_EQ(same.status, 0);
    EXPECT_EQ(same.out, "");
}

TEST(Diff, ABadSourceIsAProblemWithEveryErrorReported) {
    const SourceDir good({{"catalog.txt", header("coremsg")}, {"001.txt", "group 1\n1 One.\n"}}, "txc998xx");
    const SourceDir bad({{"catalog.txt", header("coremsg")}, {"001.txt", "group 1\n1 One.\nx Two.\n1 Again.\n"}},
                        "txc998xx");
    TempDir tmp;
    RunResult r =
        run(std::string(TXCDIFF) + " " + shell_quoted(bad.path().string()) + " " + shell_quoted(good.path().string()),
            tmp.path());
    // Status 2 is kept apart from 1, which means that the sources were read and differ.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("001.txt:3: error: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("001.txt:4: error: "), std::string::npos) << r.err;
    // The image is of another catalog, so a comparison would find differences; the unreadable
    // source must still give 2, not 1.
    r = run(std::string(TXCDUMP) + " --verify " + shell_quoted(image_path("txc004zt").string()) + " " +
                shell_quoted(bad.path().string()),
            tmp.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("001.txt:3: error: "), std::string::npos) << r.err;
}

}  // namespace
}  // namespace txc::test
