// The stamp time given on the command line: only decimal digits, at most the
// limit; txcbuild and txcver refuse anything else and write nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "source/stamp_time.h"
#include "tests/faults/tool_runs.h"

namespace txc::faults {
namespace {

// Calls the parser directly, without a tool run, so a failure here points at the parsing and not
// at how txcbuild or txcver handle their arguments.
TEST(StampTime, OnlyDecimalDigitsUpToTheLimit) {
    // clang-format off
    const struct {
        const char* text;
        // Empty means refused, which keeps a refusal distinct from the valid time 0. The case
        // 18446744073709551621 is 2^64 + 5: a 64-bit sum that wrapped would come out as 5 and pass
        // the limit check.
        std::optional<uint32_t> value;
    } cases[] = {
        {"0", 0u},          {"1470764759", 1470764759u}, {"4294967290", 4294967290u},
        {"", std::nullopt}, {"+5", std::nullopt},        {" 5", std::nullopt},
        {"5 ", std::nullopt}, {"-1", std::nullopt},      {"0x10", std::nullopt},
        {"4294967291", std::nullopt}, {"18446744073709551621", std::nullopt}, {"1e3", std::nullopt},
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(parse_stamp_time(c.text), c.value) << '"' << c.text << '"';
    // Ties the limit to the literals above: 4294967290 + 5 = 4294967295, the largest uint32_t. If
    // the limit moves, those cases and the message expected below must move too.
    EXPECT_EQ(max_stamp_time + 5u, 0xFFFFFFFFu);
}

TEST(StampTime, TxcbuildAndTxcverRefuseWhatIsNotADecimalTime) {
    Scratch s;
    const std::string source = std::string(TXC_SOURCE_DIR) + "/catalogs/txc163en";
    for (const char* tool : {TXCBUILD, TXCVER}) {
        for (const char* bad : {"", "+5", " 5", "-1", "4294967291"}) {
            std::vector<std::string> args = {tool,
                                             source,
                                             std::string(tool) == TXCBUILD ? "--out-dir" : "--out",
                                             (s.path() / "out").string(),
                                             "--stamp-time",
                                             bad};
            const Result r = run(args, s.path());
            // A bad argument ends with 2, unlike the 1 that the other fault tests expect for a
            // refused input or a failed write.
            EXPECT_EQ(r.status, 2) << tool << " \"" << bad << "\"";
            EXPECT_NE(r.output.find("is not a build time: give the seconds since 1970 UTC in decimal digits, at most "
                                    "4294967290"),
                      std::string::npos)
                << r.output;
            EXPECT_FALSE(fs::exists(s.path() / "out"));
        }
        // The same command with the limit itself must succeed, which shows that the refusals above
        // came from the value and not from the other arguments.
        std::vector<std::string> args = {tool,
                                         source,
                                         std::string(tool) == TXCBUILD ? "--out-dir" : "--out",
                                         (s.path() / "out").string(),
                                         "--stamp-time",
                                         "4294967290"};
        EXPECT_EQ(run(args, s.path()).status, 0) << tool;
        // Both tools share this path, so what txcbuild wrote must go before txcver's turn, or its
        // checks that nothing exists there would fail.
        fs::remove_all(s.path() / "out");
    }
}

}  // namespace
}  // namespace txc::faults
