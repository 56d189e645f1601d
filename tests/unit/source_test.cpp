#include "source/source.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "source/stamp_time.h"
#include "tests/unit/fixture.h"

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
     {{"catalog.txt", header_with("tag 0x809864E7\n", "")}, {"054.txt", "group 54\n1 x\n"}},
     "catalog.txt: error: missing header field 'tag'"},
    {"repeated header field",
     {{"catalog.txt", std::string(good_header) + "tag 7\n"}, {"054.txt", "group 54\n1 x\n"}},
     "catalog.txt:8: error: header field 'tag' repeated (first at line 2)"},
    {"unknown header field",
     {{"catalog.txt", std::string(good_header) + "colour \"red\"\n"}, {"054.txt", "group 54\n1 x\n"}},
     "catalog.txt:8: error: unknown header field 'colour'"},
    {"tag beyond 32 bits",
     {{"catalog.txt", header_with("0x809864E7", "0x123456789")}, {"054.txt", "group 54\n1 x\n"}},
     "catalog.txt:2: error: 'tag' must be a 32-bit unsigned number"},
    {"tag not a number",
     {{"catalog.txt", header_with("0x809864E7", "twelve")}, {"054.txt", "group 54\n1 x\n"}},
     "catalog.txt:2: error: 'tag' must be a 32-bit unsigned number"},
    {"negative tag",
     {{"catalog.txt", header_with("0x809864E7", "-1")}, {"054.txt", "group 54\n1 x\n"}},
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
     {{"catalog.txt", header_with("file_time 1470764764", "file_time 1470864764")}, {"054.txt", "group 54\n1 x\n"}},
     "catalog.txt:5: error: file_time falls on \"Aug 10 2016\", not on build_date"},
    {"file time before build time",
     {{"catalog.txt", header_with("file_time 1470764764", "file_time 1470764700")}, {"054.txt", "group 54\n1 x\n"}},
     "catalog.txt:5: error: file_time lies before build_time"},
    {"no header at all", {{"054.txt", "group 54\n1 x\n"}}, "catalog.txt: error: cannot read the catalog header"},
    {"no messages", {{"catalog.txt", good_header}}, "error: the catalog holds no messages"},
    {"group file without messages",
     {{"catalog.txt", good_header}, {"054.txt", "group 54\n# nothing yet\n"}},
     "054.txt: error: the group file holds no messages"},
    {"stray text file",
     {{"catalog.txt", good_header}, {"054.txt", "group 54\n1 x\n"}, {"notes.txt", "hello\n"}},
     "notes.txt: error: not a group file"},
    // Numbers are decimal, without a sign but '-' and without leading zeros.
    {"message number in upper-case hex",
     {{"catalog.txt", good_header}, {"054.txt", "group 54\n0X64 x\n"}},
     "054.txt:2: error: a message line is 'NUMBER TEXT'; '0X64' is not a number"},
    {"message number in hex",
     {{"catalog.txt", good_header}, {"054.txt", "group 54\n0x64 x\n"}},
     "054.txt:2: error: a message line is 'NUMBER TEXT'; '0x64' is not a number"},
    {"message number with a leading zero",
     {{"catalog.txt", good_header}, {"054.txt", "group 54\n0100 x\n"}},
     "054.txt:2: error: a message line is 'NUMBER TEXT'; '0100' is not a number"},
    {"message number with a plus sign",
     {{"catalog.txt", good_header}, {"054.txt", "group 54\n+5 x\n"}},
     "054.txt:2: error: a message line is 'NUMBER TEXT'; '+5' is not a number"},
    {"message number minus zero",
     {{"catalog.txt", good_header}, {"054.txt", "group 54\n-0 x\n"}},
     "054.txt:2: error: a message line is 'NUMBER TEXT'; '-0' is not a number"},
    {"message number after a blank",
     {{"catalog.txt", good_header}, {"054.txt", "group 54\n 5 x\n"}},
     "054.txt:2: error: a message line is 'NUMBER TEXT'; '' is not a number"},
    {"group in hex",
     {{"catalog.txt", good_header}, {"684.txt", "group 0x2AC\n1 x\n"}},
     "684.txt:1: error: group '0x2AC' must be a number from 0 to 32767"},
    {"group with a leading zero",
     {{"catalog.txt", good_header}, {"100.txt", "group 0100\n1 x\n"}},
     "100.txt:1: error: group '0100' must be a number from 0 to 32767"},
    {"group with a plus sign",
     {{"catalog.txt", good_header}, {"054.txt", "group +54\n1 x\n"}},
     "054.txt:1: error: group '+54' must be a number from 0 to 32767"},
    {"header time with a leading zero",
     {{"catalog.txt", header_with("build_time 1470764759", "build_time 01470764759")}, {"054.txt", "group 54\n1 x\n"}},
     "catalog.txt:4: error: 'build_time' must be a 32-bit unsigned number"},
    {"tag with an upper-case 0X",
     {{"catalog.txt", header_with("0x809864E7", "0X809864E7")}, {"054.txt", "group 54\n1 x\n"}},
     "catalog.txt:2: error: 'tag' must be a 32-bit unsigned number"},
    // The tag is the FNV-1a hash of the name.
    {"tag that is not the hash of the name",
     {{"catalog.txt", header_with("0x809864E7", "0x12345678")}, {"054.txt", "group 54\n1 x\n"}},
     "catalog.txt:2: error: tag 0x12345678 is not the FNV-1a hash of the name 'txc999xx', 0x809864E7"},
    {"tag of another catalog",
     {{"catalog.txt", header_with("0x809864E7", "0xA19D72B5")}, {"054.txt", "group 54\n1 x\n"}},
     "catalog.txt:2: error: tag 0xA19D72B5 is not the FNV-1a hash of the name 'txc999xx'"},
    // A byte order mark is named as such.
    {"byte order mark in the header",
     {{"catalog.txt", "\xEF\xBB\xBF" + std::string(good_header)}, {"054.txt", "group 54\n1 x\n"}},
     "catalog.txt:1: error: the file begins with a byte order mark (U+FEFF)"},
    {"byte order mark in a group file",
     {{"catalog.txt", good_header}, {"054.txt", "\xEF\xBB\xBFgroup 54\n1 x\n"}},
     "054.txt:1: error: the file begins with a byte order mark (U+FEFF)"},
    // Group files are named by their number, in three digits at least.
    {"group file named in upper case",
     {{"catalog.txt", good_header}, {"054.txt", "group 54\n1 x\n"}, {"684.TXT", "group 684\n1 x\n"}},
     "684.TXT: error: not a group file: the file of group 684 is named 684.txt"},
    {"group file named without its leading zero",
     {{"catalog.txt", good_header}, {"54.txt", "group 54\n1 x\n"}},
     "54.txt: error: not a group file: the file of group 54 is named 054.txt"},
    {"group file named with one zero too many",
     {{"catalog.txt", good_header}, {"0054.txt", "group 54\n1 x\n"}},
     "0054.txt: error: not a group file: the file of group 54 is named 054.txt"},
    {"group file without an extension",
     {{"catalog.txt", good_header}, {"054.txt", "group 54\n1 x\n"}, {"055", "group 55\n1 x\n"}},
     "055: error: not a group file: the file of group 55 is named 055.txt"},
    {"a text file named beyond ASCII",
     {{"catalog.txt", good_header}, {"054.txt", "group 54\n1 x\n"}, {"\xd9\xa5\xd9\xa4.txt", "group 54\n1 x\n"}},
     "\xd9\xa5\xd9\xa4.txt: error: not a group file"},
    {"header named in upper case",
     {{"Catalog.TXT", good_header}, {"054.txt", "group 54\n1 x\n"}},
     "Catalog.TXT: error: not the catalog header: the header is named catalog.txt"},
};

void PrintTo(const BadSource& c, std::ostream* os) {
    *os << c.what;
}

class BadSourceTest : public ::testing::TestWithParam<BadSource> {};

TEST_P(BadSourceTest, IsRefusedWithItsMessage) {
    const BadSource& c = GetParam();
    SourceDir dir(c.files, c.folder);
    Diagnostics diags;
    const SourceRead read = read_catalog(dir.path(), diags);
    EXPECT_FALSE(read.clean()) << c.what;
    EXPECT_EQ(read.errors, diags.errors()) << c.what;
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
    SourceDir dir(std::map<std::string, std::string>{{"catalog.txt", header_with("0x809864E7", "zz")},
                                                     {"054.txt", "group 54\n1 a\\q\n40000 b\n"},
                                                     {"055.txt", "group 55\n1 x\n1 y\n"}});
    Diagnostics diags;
    EXPECT_EQ(read_catalog(dir.path(), diags).errors, 4);
    EXPECT_EQ(diags.errors(), 4);
}

TEST(Source, ReturnsWhatReadCleanlyWithItsErrorCount) {
    SourceDir dir(std::map<std::string, std::string>{{"catalog.txt", good_header},
                                                     {"054.txt", "group 54\n1 one\n2 two\n"},
                                                     {"055.txt", "group 55\n1 fine\n2 a\\q\n1 again\n"},
                                                     {"1000.txt", "group 1000\n7 seven\n"}});
    Diagnostics diags;
    const SourceRead read = read_catalog(dir.path(), diags);
    EXPECT_EQ(read.errors, 2);
    EXPECT_FALSE(read.clean());
    EXPECT_TRUE(read.header_clean);
    EXPECT_EQ(read.source.name, "txc999xx");
    std::vector<std::pair<int, int>> keys;
    for (const Message& m : read.source.messages) keys.emplace_back(m.group, m.number);
    // Nothing of the group file with errors, everything of the others.
    EXPECT_EQ(keys, (std::vector<std::pair<int, int>>{{54, 1}, {54, 2}, {1000, 7}}));
}

TEST(Source, ABadHeaderStillGivesTheCleanGroupFiles) {
    SourceDir dir(std::map<std::string, std::string>{{"catalog.txt", header_with("0x809864E7", "0x1")},
                                                     {"054.txt", "group 54\n1 one\n"}});
    Diagnostics diags;
    const SourceRead read = read_catalog(dir.path(), diags);
    EXPECT_EQ(read.errors, 1);
    EXPECT_FALSE(read.header_clean);
    ASSERT_EQ(read.source.messages.size(), 1u);
    EXPECT_EQ(read.source.messages[0].text, "one");
}

TEST(Source, AByteOrderMarkIsItsFilesOnlyProblem) {
    SourceDir dir(std::map<std::string, std::string>{{"catalog.txt", "\xEF\xBB\xBF" + std::string(good_header)},
                                                     {"054.txt", "\xEF\xBB\xBFgroup 54\n1 x\n"}});
    Diagnostics diags;
    EXPECT_EQ(read_catalog(dir.path(), diags).errors, 2);
    ASSERT_EQ(diags.list().size(), 2u);
    for (const Diagnostic& d : diags.list()) EXPECT_NE(d.message.find("byte order mark"), std::string::npos);
}

TEST(Source, GroupFilesAreNamedInThreeDigitsAtLeast) {
    // clang-format off
    SourceDir dir(std::map<std::string, std::string>{{"catalog.txt", good_header},
                   {"000.txt", "group 0\n1 x\n"}, {"005.txt", "group 5\n1 x\n"}, {"054.txt", "group 54\n1 x\n"},
                   {"1000.txt", "group 1000\n1 x\n"}, {"32767.txt", "group 32767\n1 x\n"},
                   {"README.md", "notes\n"}, {"GLOSSARY.md", "terms\n"}, {".054.txt.swp", ""},
                   {"054.bak", "group 54\n1 old\n"}, {"054.txt.orig", "group 54\n1 old\n"}});
    // clang-format on
    Diagnostics diags;
    const SourceRead read = read_catalog(dir.path(), diags);
    EXPECT_TRUE(read.clean());
    EXPECT_EQ(read.source.messages.size(), 5u);
    EXPECT_EQ(group_file_name(54), "054.txt");
    EXPECT_EQ(group_file_name(32767), "32767.txt");
}

TEST(Source, TheTagIsTheHashOfTheName) {
    EXPECT_EQ(catalog_tag("txc004en"), 0xA19D72B5u);  // as the shipped header says
    EXPECT_EQ(catalog_tag("txc999xx"), 0x809864E7u);
    EXPECT_EQ(catalog_tag(""), 0x811C9DC5u);  // the hash's offset basis
}

TEST(Source, TheFolderNameOfAPathEndingInDots) {
    SourceDir dir(std::map<std::string, std::string>{{"catalog.txt", good_header}});
    std::filesystem::create_directories(dir.path() / "sub");
    EXPECT_EQ(catalog_folder_name(dir.path() / "sub" / ".."), "txc999xx");
    EXPECT_EQ(catalog_folder_name(dir.path() / "."), "txc999xx");
    EXPECT_EQ(catalog_folder_name(dir.path().string() + "/"), "txc999xx");
    EXPECT_EQ(catalog_folder_name("catalogs/txc004en"), "txc004en");
}

// Files of a catalog folder that cannot be read as source files: each is an
// error at the file, and the other files are read all the same.
struct UnreadableFile {
    const char* what;
    void (*make)(const std::filesystem::path& dir);
    const char* message;
    bool needs_non_root = false;  // permission bits do not stop root
};

namespace fs = std::filesystem;

const UnreadableFile unreadable_files[] = {
    {"a dangling symbolic link", [](const fs::path& d) { fs::create_symlink("nowhere.txt", d / "055.txt"); },
     "055.txt: error: cannot read the file: a symbolic link to nothing"},
    {"a symbolic link loop", [](const fs::path& d) { fs::create_symlink("055.txt", d / "055.txt"); },
     "055.txt: error: cannot read the file: a symbolic link loop"},
    {"a link to a link to nothing",
     [](const fs::path& d) {
         fs::create_symlink("gone", d / "link");
         fs::create_symlink("link", d / "055.txt");
     },
     "055.txt: error: cannot read the file: a symbolic link to nothing"},
    {"a folder named as a group file", [](const fs::path& d) { fs::create_directory(d / "055.txt"); },
     "055.txt: error: a folder where a file is expected"},
    {"a folder named as the header",
     [](const fs::path& d) {
         fs::remove(d / "catalog.txt");
         fs::create_directory(d / "catalog.txt");
     },
     "catalog.txt: error: a folder where a file is expected (the catalog header)"},
    {"a link to a device", [](const fs::path& d) { fs::create_symlink("/dev/zero", d / "055.txt"); },
     "055.txt: error: not a regular file"},
    {"a FIFO named as a group file", [](const fs::path& d) { ASSERT_EQ(mkfifo((d / "055.txt").c_str(), 0644), 0); },
     "055.txt: error: not a regular file"},
    {"a group file without read permission",
     [](const fs::path& d) {
         std::ofstream(d / "055.txt") << "group 55\n1 x\n";
         fs::permissions(d / "055.txt", fs::perms::none);
     },
     "055.txt: error: cannot read the file: Permission denied", true},
};

void PrintTo(const UnreadableFile& c, std::ostream* os) {
    *os << c.what;
}

class UnreadableFileTest : public ::testing::TestWithParam<UnreadableFile> {};

TEST_P(UnreadableFileTest, IsAnErrorAndTheRestIsRead) {
    const UnreadableFile& c = GetParam();
    if (c.needs_non_root && geteuid() == 0) GTEST_SKIP() << "run as root, whom permission bits do not stop";
    SourceDir dir(std::map<std::string, std::string>{{"catalog.txt", good_header}, {"054.txt", "group 54\n1 x\n"}});
    c.make(dir.path());
    Diagnostics diags;
    const SourceRead read = read_catalog(dir.path(), diags);
    EXPECT_FALSE(read.clean());
    std::string all;
    for (const auto& d : diags.list()) all += Diagnostics::format(d) + "\n";
    EXPECT_NE(all.find(c.message), std::string::npos) << "expected: " << c.message << "\ngot:\n" << all;
    EXPECT_EQ(read.errors, 1) << all;
    ASSERT_EQ(read.source.messages.size(), 1u);
    EXPECT_EQ(read.source.messages[0].group, 54);
}

INSTANTIATE_TEST_SUITE_P(All, UnreadableFileTest, ::testing::ValuesIn(unreadable_files),
                         [](const ::testing::TestParamInfo<UnreadableFile>& info) {
                             std::string name;
                             for (const char* p = info.param.what; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

// The header alone (as the version tool and the PO import read it): what is
// not a plain file is refused without being opened.
TEST(Source, TheHeaderAloneIsReadOnlyFromAPlainFile) {
    SourceDir fifo(std::map<std::string, std::string>{});
    ASSERT_EQ(mkfifo((fifo.path() / "catalog.txt").c_str(), 0644), 0);
    SourceDir folder(std::map<std::string, std::string>{});
    fs::create_directory(folder.path() / "catalog.txt");
    const std::pair<const SourceDir*, const char*> cases[] = {
        {&fifo, "catalog.txt: error: not a regular file: a source file is a plain file (the catalog header)"},
        {&folder, "catalog.txt: error: a folder where a file is expected (the catalog header)"}};
    for (const auto& [dir, message] : cases) {
        Diagnostics diags;
        EXPECT_FALSE(read_catalog_header(dir->path(), diags));
        std::string all;
        for (const auto& d : diags.list()) all += Diagnostics::format(d) + "\n";
        EXPECT_NE(all.find(message), std::string::npos) << all;
        EXPECT_EQ(diags.errors(), 1) << all;
    }
}

// The builder as a program: a group file that cannot be read fails the run,
// and nothing is built.
TEST_P(UnreadableFileTest, FailsTheBuildAndBuildsNothing) {
    const UnreadableFile& c = GetParam();
    if (c.needs_non_root && geteuid() == 0) GTEST_SKIP() << "run as root, whom permission bits do not stop";
    SourceDir dir(std::map<std::string, std::string>{{"catalog.txt", good_header}, {"054.txt", "group 54\n1 x\n"}});
    c.make(dir.path());
    const fs::path out = dir.path().parent_path() / "out";
    const std::string command = std::string(TXCBUILD) + " '" + dir.path().string() + "' --out-dir '" + out.string() +
                                "' 2>'" + (dir.path().parent_path() / "err").string() + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_FALSE(fs::exists(out / "catalog_data.obj"));
    EXPECT_FALSE(fs::exists(out / "catalog_config.h"));
    std::ifstream err(dir.path().parent_path() / "err");
    std::string text((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find(c.message), std::string::npos) << text;
    EXPECT_NE(text.find("no catalog built"), std::string::npos) << text;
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
    const SourceRead read = read_catalog(dir.path(), diags);
    ASSERT_TRUE(read.clean());
    const CatalogSource* src = &read.source;
    EXPECT_EQ(diags.list().size(), 0u);
    ASSERT_EQ(src->messages.size(), 6u);
    EXPECT_EQ(src->messages[0].text, "      six leading blanks");
    EXPECT_EQ(src->messages[1].text, "two  blanks and a trailing one ");
    EXPECT_EQ(src->messages[2].text, "back\\slash, \xc3\xa9 and \xc3\xa9,   ");
    EXPECT_EQ(src->messages[3].text, "");
    EXPECT_EQ(src->messages[4].number, -1);
    EXPECT_EQ(src->messages[5].text, "# not a comment");
    EXPECT_EQ(src->name, "txc999xx");
    EXPECT_EQ(src->tag, 0x809864E7u);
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

// The stamps of a build given a new time: the file time follows the build
// time, on the same day, and a header holding them is one the reader takes.
TEST(Source, NewStampsStayOnTheBuildsDay) {
    const struct {
        uint32_t build_time, file_time;
        const char* date;
    } cases[] = {
        {1470764759, 1470764764, "Aug  9 2016"},  // the shipped build time of txc004en
        {1470787194, 1470787199, "Aug  9 2016"},  // 23:59:54: five seconds fit the day
        {1470787195, 1470787199, "Aug  9 2016"},  // 23:59:55: the day's last second
        {1470787198, 1470787199, "Aug  9 2016"},  // 23:59:58
        {1470787199, 1470787199, "Aug  9 2016"},  // 23:59:59: the file time is the build time
        {1470787200, 1470787205, "Aug 10 2016"},  // midnight
        {0, 5, "Jan  1 1970"},
        {max_stamp_time, max_stamp_time + file_time_delay, "Feb  7 2106"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.build_time);
        Stamps s;
        override_stamps(s, c.build_time);
        EXPECT_EQ(s.build_time, c.build_time);
        EXPECT_EQ(s.file_time, c.file_time);
        EXPECT_EQ(s.build_date, c.date);

        const std::string header = "name \"txc999xx\"\ntag 0x809864E7\nbuild_date \"" + s.build_date +
                                   "\"\nbuild_time " + std::to_string(s.build_time) + "\nfile_time " +
                                   std::to_string(s.file_time) + "\nbuild_unit \"coremsg\"\narea_path \"/zor\"\n";
        SourceDir dir(std::map<std::string, std::string>{{"catalog.txt", header}});
        Diagnostics diags;
        const std::optional<CatalogSource> read = read_catalog_header(dir.path(), diags);
        EXPECT_TRUE(read.has_value());
        EXPECT_TRUE(diags.list().empty()) << diags.list().front().message;
    }
}

}  // namespace
}  // namespace txc
