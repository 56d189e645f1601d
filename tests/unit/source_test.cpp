#include "source/source.h"

#include <gtest/gtest.h>

#include <cctype>

#include "fixture.h"

namespace txc {
namespace {

using test::good_header;
using test::SourceDir;

struct BadSource {
    const char* what;
    std::map<std::string, std::string> files;
    const char* message;  // expected in the diagnostics, with file:line
    const char* folder = "txc999xx";
};

std::string header_with(const std::string& from, const std::string& to) {
    std::string h = good_header;
    h.replace(h.find(from), from.size(), to);
    return h;
}

const BadSource bad_sources[] = {
    {"two messages share group and number",
     {{"catalog.txt", good_header}, {"054.txt", "group 54\n1 one\n2 two\n1 again\n"}},
     "054.txt:4: error: message 54.1 is already defined at line 2"},
    {"number 40000",
     {{"catalog.txt", good_header}, {"054.txt", "group 54\n40000 big\n"}},
     "054.txt:2: error: message number 40000 lies outside -32768 to 32767"},
    {"number -32769",
     {{"catalog.txt", good_header}, {"054.txt", "group 54\n-32769 small\n"}},
     "054.txt:2: error: message number -32769 lies outside -32768 to 32767"},
    {"group -1",
     {{"catalog.txt", good_header}, {"054.txt", "group -1\n1 x\n"}},
     "054.txt:1: error: group '-1' must be a number from 0 to 32767"},
    {"group file named -1",
     {{"catalog.txt", good_header}, {"-1.txt", "group -1\n1 x\n"}},
     "-1.txt: error: not a group file"},
    {"group 32768",
     {{"catalog.txt", good_header}, {"32768.txt", "group 32768\n1 x\n"}},
     "32768.txt: error: not a group file"},
    {"a 12-character name",
     {{"catalog.txt", header_with("txc999xx", "txc999xxabcd")}, {"054.txt", "group 54\n1 x\n"}},
     "catalog.txt:1: error: name 'txc999xxabcd' must be 1 to 11 printable ASCII characters",
     "txc999xxabcd"},
    {"name differs from folder",
     {{"catalog.txt", header_with("txc999xx", "txc999yy")}, {"054.txt", "group 54\n1 x\n"}},
     "catalog.txt:1: error: name 'txc999yy' differs from the folder name 'txc999xx'"},
    {"group file of another group",
     {{"catalog.txt", good_header}, {"054.txt", "group 55\n1 x\n"}},
     "054.txt:1: error: this file holds group 55 but is named for group 54"},
    {"two group lines",
     {{"catalog.txt", good_header}, {"054.txt", "group 54\n1 x\ngroup 54\n"}},
     "054.txt:3: error: a second 'group' line"},
    {"message before the group line",
     {{"catalog.txt", good_header}, {"054.txt", "1 x\n"}},
     "054.txt:1: error: the first line of a group file must be 'group N'"},
    {"a line that is not a message",
     {{"catalog.txt", good_header}, {"054.txt", "group 54\nhello world\n"}},
     "054.txt:2: error: a message line is 'NUMBER TEXT'; 'hello' is not a number"},
    {"unknown escape",
     {{"catalog.txt", good_header}, {"054.txt", "group 54\n1 a\\qb\n"}},
     "054.txt:2: error: column 4: unknown escape '\\q'"},
    {"lone backslash at the end",
     {{"catalog.txt", good_header}, {"054.txt", "group 54\n1 ab\\\n"}},
     "054.txt:2: error: column 5: a lone '\\' ends the text"},
    {"escaped NUL",
     {{"catalog.txt", good_header}, {"054.txt", "group 54\n1 a\\u0000b\n"}},
     "054.txt:2: error: column 4: \\u0000: a text cannot hold a NUL"},
    {"short \\u",
     {{"catalog.txt", good_header}, {"054.txt", "group 54\n1 a\\u12\n"}},
     "054.txt:2: error: column 4: \\u takes four hex digits"},
    {"escaped surrogate",
     {{"catalog.txt", good_header}, {"054.txt", "group 54\n1 \\uD800\n"}},
     "054.txt:2: error: column 3: \\uD800 is a surrogate"},
    {"raw NUL byte",
     {{"catalog.txt", good_header}, {"054.txt", std::string("group 54\n1 a\0b\n", 15)}},
     "054.txt:2: error: column 4: raw control character 0x00"},
    {"raw tab",
     {{"catalog.txt", good_header}, {"054.txt", "group 54\n1 a\tb\n"}},
     "054.txt:2: error: column 4: raw control character 0x09: write it as \\u0009"},
    {"carriage return line ends",
     {{"catalog.txt", good_header}, {"054.txt", "group 54\r\n1 a\r\n"}},
     "054.txt:1: error: column 9: raw control character 0x0D"},
    {"invalid UTF-8",
     {{"catalog.txt", good_header}, {"054.txt", "group 54\n1 a\xff\n"}},
     "054.txt:2: error: column 4: invalid UTF-8 byte"},
    {"overlong UTF-8",
     {{"catalog.txt", good_header}, {"054.txt", "group 54\n1 \xc0\xaf\n"}},
     "054.txt:2: error: column 3: overlong UTF-8 sequence"},
    {"overlong three-byte UTF-8",
     {{"catalog.txt", good_header}, {"054.txt", "group 54\n1 \xe0\x80\xaf\n"}},
     "054.txt:2: error: column 3: overlong UTF-8 sequence"},
    {"truncated UTF-8",
     {{"catalog.txt", good_header}, {"054.txt", "group 54\n1 \xc3\n"}},
     "054.txt:2: error: column 3: truncated UTF-8 sequence"},
    {"trailing blank",
     {{"catalog.txt", good_header}, {"054.txt", "group 54\n1 text \n"}},
     "054.txt:2: error: trailing blank"},
    {"missing header field",
     {{"catalog.txt", header_with("tag 0x12345678\n", "")}, {"054.txt", "group 54\n1 x\n"}},
     "catalog.txt: error: missing header field 'tag'"},
    {"repeated header field",
     {{"catalog.txt", std::string(good_header) + "tag 7\n"}, {"054.txt", "group 54\n1 x\n"}},
     "catalog.txt:8: error: header field 'tag' repeated (first at line 2)"},
    {"unknown header field",
     {{"catalog.txt", std::string(good_header) + "colour \"red\"\n"}, {"054.txt", "group 54\n1 x\n"}},
     "catalog.txt:8: error: unknown header field 'colour'"},
    {"tag beyond 32 bits",
     {{"catalog.txt", header_with("0x12345678", "0x123456789")}, {"054.txt", "group 54\n1 x\n"}},
     "catalog.txt:2: error: 'tag' must be a 32-bit unsigned number"},
    {"tag not a number",
     {{"catalog.txt", header_with("0x12345678", "twelve")}, {"054.txt", "group 54\n1 x\n"}},
     "catalog.txt:2: error: 'tag' must be a 32-bit unsigned number"},
    {"negative tag",
     {{"catalog.txt", header_with("0x12345678", "-1")}, {"054.txt", "group 54\n1 x\n"}},
     "catalog.txt:2: error: 'tag' must be a 32-bit unsigned number"},
    {"unquoted name",
     {{"catalog.txt", header_with("\"txc999xx\"", "txc999xx")}, {"054.txt", "group 54\n1 x\n"}},
     "catalog.txt:1: error: 'name' takes a quoted string"},
    {"unterminated string",
     {{"catalog.txt", header_with("\"coremsg\"", "\"coremsg")}, {"054.txt", "group 54\n1 x\n"}},
     "catalog.txt:6: error: 'build_unit': unterminated string"},
    {"build date with a zero-padded day",
     {{"catalog.txt", header_with("Aug  9 2016", "Aug 09 2016")}, {"054.txt", "group 54\n1 x\n"}},
     "catalog.txt:3: error: build_date 'Aug 09 2016' must read like"},
    {"file time on another day",
     {{"catalog.txt", header_with("file_time 1470764764", "file_time 1470864764")},
      {"054.txt", "group 54\n1 x\n"}},
     "catalog.txt:5: error: file_time falls on \"Aug 10 2016\", not on build_date"},
    {"file time before build time",
     {{"catalog.txt", header_with("file_time 1470764764", "file_time 1470764700")},
      {"054.txt", "group 54\n1 x\n"}},
     "catalog.txt:5: error: file_time lies before build_time"},
    {"no header at all", {{"054.txt", "group 54\n1 x\n"}}, "catalog.txt: error: cannot read the catalog header"},
    {"no messages", {{"catalog.txt", good_header}}, "error: the catalog holds no messages"},
    {"group file without messages",
     {{"catalog.txt", good_header}, {"054.txt", "group 54\n# nothing yet\n"}},
     "054.txt: error: the group file holds no messages"},
    {"stray text file",
     {{"catalog.txt", good_header}, {"054.txt", "group 54\n1 x\n"}, {"notes.txt", "hello\n"}},
     "notes.txt: error: not a group file"},
};

void PrintTo(const BadSource& c, std::ostream* os) { *os << c.what; }

class BadSourceTest : public ::testing::TestWithParam<BadSource> {};

TEST_P(BadSourceTest, IsRefusedWithItsMessage) {
    const BadSource& c = GetParam();
    SourceDir dir(c.files, c.folder);
    Diagnostics diags;
    auto src = read_catalog(dir.path(), diags);
    EXPECT_FALSE(src) << c.what;
    std::string all;
    for (const auto& d : diags.list()) all += Diagnostics::format(d) + "\n";
    EXPECT_NE(all.find(c.message), std::string::npos) << c.what << "\nexpected: " << c.message << "\ngot:\n" << all;
}

INSTANTIATE_TEST_SUITE_P(All, BadSourceTest, ::testing::ValuesIn(bad_sources),
                         [](const ::testing::TestParamInfo<BadSource>& info) {
                             std::string name;
                             for (const char* p = info.param.what; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

TEST(Source, ReportsEveryProblemOfARun) {
    SourceDir dir(std::map<std::string, std::string>{{"catalog.txt", header_with("0x12345678", "zz")},
                   {"054.txt", "group 54\n1 a\\q\n40000 b\n"},
                   {"055.txt", "group 55\n1 x\n1 y\n"}});
    Diagnostics diags;
    EXPECT_FALSE(read_catalog(dir.path(), diags));
    EXPECT_EQ(diags.errors(), 4);
}

TEST(Source, KeepsEveryByteOfAText) {
    SourceDir dir(std::map<std::string, std::string>{{"catalog.txt", good_header},
                   {"206.txt",
                    "# a comment\n\ngroup 206\n"
                    "1       six leading blanks\n"
                    "2 two  blanks and a trailing one\\s\n"
                    "3 back\\\\slash, \\u00e9 and \xc3\xa9, \\s\\s\n"
                    "4\n"
                    "-1 before one\n"
                    "5 # not a comment\n"}});
    Diagnostics diags;
    auto src = read_catalog(dir.path(), diags);
    ASSERT_TRUE(src);
    EXPECT_EQ(diags.list().size(), 0u);
    ASSERT_EQ(src->messages.size(), 6u);
    EXPECT_EQ(src->messages[0].text, "      six leading blanks");
    EXPECT_EQ(src->messages[1].text, "two  blanks and a trailing one ");
    EXPECT_EQ(src->messages[2].text, "back\\slash, \xc3\xa9 and \xc3\xa9,   ");
    EXPECT_EQ(src->messages[3].text, "");
    EXPECT_EQ(src->messages[4].number, -1);
    EXPECT_EQ(src->messages[5].text, "# not a comment");
    EXPECT_EQ(src->name, "txc999xx");
    EXPECT_EQ(src->tag, 0x12345678u);
    EXPECT_EQ(src->stamps.build_date, "Aug  9 2016");
    EXPECT_EQ(src->stamps.build_time, 1470764759u);
}

TEST(Source, EncodeDecodeRoundTrip) {
    const std::string texts[] = {"plain", " lead", "trail ", "a\\b", "tab\there", "  ", "\xe4\xb8\xad\xe6\x96\x87"};
    for (const std::string& t : texts) {
        std::string back, problem;
        int column;
        ASSERT_TRUE(decode_text(encode_text(t), back, problem, column)) << problem;
        EXPECT_EQ(back, t);
        EXPECT_NE(encode_text(t).back(), ' ');
    }
}

TEST(Source, DateText) {
    EXPECT_EQ(date_text(1470764759), "Aug  9 2016");
    EXPECT_EQ(date_text(1469816409), "Jul 29 2016");
}

}  // namespace
}  // namespace txc
