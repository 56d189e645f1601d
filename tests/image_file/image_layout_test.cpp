// The file layout of the ten built images: exports, imports, sections,
// markers, patch slots and the version resource, read once with the
// project's PE reader and once, independently, from objdump's report.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <optional>
#include <sstream>

#include "patch/slots.h"
#include "pe/pe_file.h"
#include "tests/build_stamps.h"
#include "tests/image_file/built_images.h"

namespace txc {
namespace {


// Runs one set of checks on each image named in image_names, with the fixture loading the bytes
// and parsing them before each test body. Most tests ask the parsed PE file for a table and
// compare it with fixed names and numbers. The version resource is instead unpacked by parse_node
// into a tree of VersionNode, which child and text_of then search and read. The last test turns
// two objdump listings into an ObjdumpView and holds it against the same expectations and against
// the parsed section list and checksum.
const char* const required_sections[] = {".text", ".data", ".rdata", "htstack_", "BridgeSt"};
// Code sections that each hold one support routine, once they are there.
const char* const routine_sections[] = {"htstack_", "BridgeSt", "pow_ASM", "exp_ASM", "modf_ASM"};

std::string lower(std::string s) {
    // The lambda takes unsigned char because tolower is undefined for negative values, which a
    // plain char above 127 can have.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

size_t count_of(std::string_view bytes, std::string_view text) {
    size_t n = 0;
    // The search resumes one byte after each hit, so overlapping matches count too: "aa" is found
    // twice in "aaa".
    for (size_t p = bytes.find(text); p != std::string_view::npos; p = bytes.find(text, p + 1)) ++n;
    return n;
}

// --- the version resource, node by node ---------------------------------

struct VersionNode {
    std::string key;
    // value_length is kept as stored: UTF-16 code units when type is 1, otherwise bytes.
    uint16_t type = 0, value_length = 0;
    std::string value;  // raw bytes
    std::vector<VersionNode> children;
};

size_t align4(size_t n) {
    // Rounds up to a multiple of 4: 38 gives 40, and 40 stays 40.
    return (n + 3) & ~size_t{3};
}

// Reads the node at `start` and, by recursion, its children. The whole resource is passed down
// rather than a slice, because the 4-byte alignment counts from the resource's beginning. On false
// the node may be partly filled.
bool parse_node(std::string_view data, size_t start, VersionNode& node) {
    // get16 throws when it reads past the end, so the three header words must be known to fit
    // first.
    if (start + 6 > data.size()) return false;
    const size_t length = test::get16(data, start);
    node.value_length = test::get16(data, start + 2);
    node.type = test::get16(data, start + 4);
    if (length < 6 || start + length > data.size()) return false;
    const size_t end = start + length;
    size_t p = start + 6;
    // The key is UTF-16 ended by a NUL; each unit is narrowed to a char, which is enough for the
    // ASCII keys compared here.
    for (; p + 1 < end && test::get16(data, p) != 0; p += 2) node.key += static_cast<char>(test::get16(data, p));
    // Skips the key's NUL and the padding. For the root, the 15 letters of VS_VERSION_INFO end at
    // 36, the NUL at 38, and the value starts at 40.
    p = align4(p + 2);
    // A text value of length 25 therefore takes 50 bytes, while the root's binary value of 52
    // takes just 52.
    const size_t value_bytes = node.type == 1 ? 2 * size_t{node.value_length} : node.value_length;
    if (p + value_bytes > end) return false;
    node.value = std::string(data.substr(p, value_bytes));
    // A child's stored length leaves out the padding after it, so the step is rounded up. The step
    // is taken after the child has parsed, when its length is known to be at least 6, so p moves
    // forward and the loop ends.
    for (p = align4(p + value_bytes); p < end; p = align4(p + test::get16(data, p))) {
        VersionNode child;
        if (!parse_node(data, p, child)) return false;
        node.children.push_back(std::move(child));
    }
    return true;
}

// A string value: UTF-16 up to its first NUL, as ASCII.
std::string text_of(const VersionNode& n) {
    std::string s;
    for (size_t i = 0; i + 1 < n.value.size() && test::get16(n.value, i) != 0; i += 2)
        s += static_cast<char>(test::get16(n.value, i));
    return s;
}

// Looks at direct children and returns the first match, or null. The pointer points into
// n.children, so it lasts only as long as that vector is unchanged.
const VersionNode* child(const VersionNode& n, std::string_view key) {
    for (const VersionNode& c : n.children)
        if (c.key == key) return &c;
    return nullptr;
}

// --- objdump's report ------------------------------------------------------

std::string objdump(const char* option, const std::string& path) {
    // popen hands the line to a shell, hence the quoted path.
    const std::string command = std::string(TXC_OBJDUMP) + " " + option + " " + test::shell_quoted(path);
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        // A nonzero exit fails the test but does not stop it; the output read so far is still
        // returned.
        EXPECT_EQ(pclose(p), 0) << command;
    }
    return out;
}

struct ObjdumpView {
    std::string library_name, checksum;
    // Added to each name's index, so the report has to give the base before the name table.
    unsigned long ordinal_base = 0;
    std::vector<std::pair<std::string, unsigned long>> exports;  // name, ordinal
    std::vector<std::string> imports, sections;
    std::vector<std::string> resource_ids;  // type, name and language ids down the tree
    std::string resource_size;
};

bool starts_with(std::string_view line, std::string_view prefix) {
    // substr clamps to the line's length, so a line shorter than the prefix compares unequal
    // instead of throwing.
    return line.substr(0, prefix.size()) == prefix;
}

// The word that follows `label` in `line`, up to a blank or a comma.
std::string after(std::string_view line, std::string_view label) {
    const size_t at = line.find(label);
    if (at == std::string_view::npos) return {};
    std::string_view rest = line.substr(at + label.size());
    // When no blank or comma follows, find_first_of gives npos and the rest of the line is taken.
    return std::string(rest.substr(0, rest.find_first_of(" ,\t")));
}

ObjdumpView objdump_view(const std::string& path) {
    ObjdumpView v;
    std::istringstream p(objdump("-p", path));
    // True only while inside the name table, so bracketed lines elsewhere in the report are not
    // taken for exports.
    bool in_names = false;
    for (std::string line; std::getline(p, line);) {
        std::istringstream words(line);
        std::string first, second, third;
        words >> first >> second >> third;
        if (line.find("[Ordinal/Name Pointer] Table") != std::string::npos) {
            in_names = true;
        } else if (in_names && !first.empty() && first[0] == '[') {
            // "[   0] mcn_main": the index is the ordinal less the base
            const size_t close = line.find(']');
            // stoul skips the blanks after the bracket. With base 1, "[   1] tkvercn1" gives
            // ordinal 2; close + 2 steps over the bracket and one blank.
            v.exports.push_back({line.substr(close + 2), std::stoul(line.substr(line.find('[') + 1)) + v.ordinal_base});
        } else {
            in_names = false;
            if (first == "Name" && v.library_name.empty()) v.library_name = third;  // not "Name Pointer Table"
            else if (starts_with(line, "Ordinal Base")) v.ordinal_base = std::stoul(third);
            else if (line.find("DLL Name: ") != std::string::npos) v.imports.push_back(after(line, "DLL Name: "));
            else if (first == "CheckSum") v.checksum = second;
            else if (line.find("Entry: ID: 0x") != std::string::npos)
                v.resource_ids.push_back(after(line, "Entry: ID: 0x"));
            else if (line.find("Leaf: Addr: ") != std::string::npos) v.resource_size = after(line, "Size: 0x");
        }
    }
    // Section lines: index, name, size, VMA, LMA, file offset, alignment.
    std::istringstream h(objdump("-h", path));
    for (std::string line; std::getline(h, line);) {
        std::istringstream words(line);
        std::string index, name, size, vma, lma, offset, align;
        // The column heading and the attribute lines between sections are dropped here: a section
        // line has seven words, a numeric index and an alignment such as 2**4.
        if (words >> index >> name >> size >> vma >> lma >> offset >> align &&
            index.find_first_not_of("0123456789") == std::string::npos && starts_with(align, "2**"))
            v.sections.push_back(name);
    }
    return v;
}

// --- the tests -------------------------------------------------------------

class ImageLayout : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        bytes_ = test::image_bytes(GetParam());
        std::string problem;
        file_ = pe::PeFile::read(bytes_, problem);
        // A fatal failure in SetUp keeps the test body from running, so the tests may dereference
        // file_ without checking it.
        ASSERT_TRUE(file_) << problem;
    }
    std::string file_name() const { return std::string(GetParam()) + ".dll"; }

    std::string bytes_;
    std::optional<pe::PeFile> file_;
};

TEST_P(ImageLayout, ExportsTheTwoEntriesByNameAndOrdinal) {
    pe::ExportTable table;
    ASSERT_EQ(file_->exports(table), "");
    EXPECT_EQ(table.library_name, file_name());
    // With two addresses and two names of different ordinals, there is no room for an export
    // without a name.
    EXPECT_EQ(table.address_count, 2u);
    ASSERT_EQ(table.named.size(), 2u);
    EXPECT_EQ(table.named[0].name, "mcn_main");
    EXPECT_EQ(table.named[0].ordinal, 1u);
    EXPECT_EQ(table.named[1].name, "tkvercn1");
    EXPECT_EQ(table.named[1].ordinal, 2u);
    const pe::Section* text = file_->section(".text");
    ASSERT_NE(text, nullptr);
    for (const pe::Export& e : table.named)
        EXPECT_TRUE(e.rva >= text->virtual_address && e.rva < text->virtual_address + text->virtual_size)
            << e.name << " lies in the main code section";
}

TEST_P(ImageLayout, ImportsFromTheKernelOnly) {
    std::vector<std::string> libraries;
    ASSERT_EQ(file_->imports(libraries), "");
    // An image that imports nothing passes too.
    EXPECT_LE(libraries.size(), 1u);
    for (const std::string& l : libraries) EXPECT_EQ(lower(l), "kernel32.dll");
}

TEST_P(ImageLayout, HasTheSectionsOfItsCodeAndData) {
    EXPECT_EQ(file_->machine(), pe::machine_i386);
    for (const char* name : required_sections) EXPECT_NE(file_->section(name), nullptr) << name;
    // The first two names are also required above; the other three are checked only when the image
    // has them.
    for (const char* name : routine_sections) {
        if (const pe::Section* s = file_->section(name)) {
            EXPECT_TRUE(s->characteristics & 0x20000000) << name << " is executable";
        }
    }
}

TEST_P(ImageLayout, KeepsItsHeaderChecksumRight) {
    if (file_->checksum() == 0) GTEST_SKIP() << "the file carries no checksum";
    // The field's offset is passed because a checksum stored in the file cannot cover itself.
    EXPECT_EQ(pe::compute_checksum(bytes_, file_->checksum_offset()), file_->checksum());
}

TEST_P(ImageLayout, HoldsTheRecordMarkerOnce) {
    EXPECT_EQ(count_of(bytes_, "ZOR_Image_Information="), 1u);
}

TEST_P(ImageLayout, HoldsEachPatchSlotOnceAndBlank) {
    for (const slots::SlotKind& kind : slots::kinds) {
        SCOPED_TRACE(std::string(kind.key));
        // Being unique, the key found below is the slot itself and not some other mention of it.
        ASSERT_EQ(count_of(bytes_, kind.key), 1u);
        const size_t at = bytes_.find(kind.key);
        std::string expected = std::string(kind.key);
        // Blanks fill the slot up to 65 characters and the NUL makes 66: a key of 10 characters is
        // followed by 55 blanks.
        expected.resize(65, ' ');
        expected += '\0';
        EXPECT_EQ(bytes_.substr(at, 66), expected);
        EXPECT_TRUE(file_->offset_to_rva(at, 66)) << "the loader maps the slot";
    }
}

TEST_P(ImageLayout, CarriesItsVersionResource) {
    // The stamps this build generated for the image.
    build_stamps::Stamps s;
    ASSERT_EQ(build_stamps::read(std::string(TXC_GEN_DIR) + "/" + GetParam(), s), "");
    std::string data;
    ASSERT_EQ(file_->resource(16, 1, 1033, data), "");
    EXPECT_EQ(data.size(), 988u);
    EXPECT_TRUE(data == test::read_file(std::string(TXC_GEN_DIR) + "/" + GetParam() + "/version.bin"))
        << "the resource is the one txcver wrote, byte for byte";
    VersionNode root;
    ASSERT_TRUE(parse_node(data, 0, root));
    EXPECT_EQ(root.key, "VS_VERSION_INFO");
    ASSERT_EQ(root.value.size(), 52u);
    EXPECT_EQ(test::get32(root.value, 0), 0xFEEF04BDu);
    // The high word is 9302 and the low word 1, the same version that the strings below spell as
    // 9302.01.
    EXPECT_EQ(test::get32(root.value, 8), 9302u << 16 | 1);
    const uint32_t file_time = test::get32(root.value, 12);
    EXPECT_EQ(file_time, s.file_time);

    // The file's own build time falls on the day its build date names.
    const time_t t = file_time;
    struct tm tm;
    // UTC keeps the day independent of the time zone of the machine running the test.
    gmtime_r(&t, &tm);
    char day[16];
    // %e pads a one-digit day with a blank, so the build date must have two blanks there, as in
    // "Mar  5".
    std::strftime(day, sizeof day, "%b %e %Y", &tm);
    EXPECT_EQ(day, s.build_date);

    const VersionNode* strings = child(root, "StringFileInfo");
    ASSERT_NE(strings, nullptr);
    ASSERT_EQ(strings->children.size(), 1u);
    const VersionNode& table = strings->children[0];
    // Language and code page in hex: 0409 is the 1033 asked for above, 04e4 is 1252.
    EXPECT_EQ(table.key, "040904e4");
    struct Key {
        const char* key;
        std::string value;  // empty: not compared here
        unsigned width;     // UTF-16 code units; 0: the text and its NUL
    };
    // The order matters: entries are matched by index with the table's children, and the last two
    // checks use fixed positions.
    const Key keys[] = {
        {"CompanyName", "", 0},
        {"FileDescription", "", 40},
        {"FileVersion", "9302.01." + std::to_string(s.high()) + "." + std::to_string(s.low()), 25},
        {"InternalName", GetParam(), 25},
        {"LegalCopyright", "", 45},
        {"OriginalFilename", file_name(), 25},
        {"ProductName", "", 40},
        {"ProductVersion", "9302.01", 20},
    };
    ASSERT_EQ(table.children.size(), std::size(keys));
    for (size_t i = 0; i < std::size(keys); ++i) {
        const VersionNode& n = table.children[i];
        EXPECT_EQ(n.key, keys[i].key) << "key " << i;
        if (!keys[i].value.empty()) {
            EXPECT_EQ(text_of(n), keys[i].value) << n.key;
        }
        // An empty text with width 0 must have length 1, its NUL. With a fixed width, text_of
        // stops at the first NUL, so what fills the remainder is not compared.
        const unsigned width = keys[i].width ? keys[i].width : text_of(n).size() + 1;
        EXPECT_EQ(n.value_length, width) << n.key;
    }
    EXPECT_EQ(text_of(table.children[4]), "") << "LegalCopyright";
    EXPECT_EQ(text_of(table.children[6]), text_of(table.children[1])) << "ProductName is the FileDescription";
}

TEST_P(ImageLayout, LooksTheSameToObjdump) {
    const ObjdumpView v = objdump_view(test::image_path(GetParam()).string());
    EXPECT_EQ(v.library_name, file_name());
    const std::vector<std::pair<std::string, unsigned long>> exports = {{"mcn_main", 1}, {"tkvercn1", 2}};
    EXPECT_EQ(v.exports, exports);
    EXPECT_LE(v.imports.size(), 1u);
    for (const std::string& l : v.imports) EXPECT_EQ(lower(l), "kernel32.dll");
    for (const char* name : required_sections)
        EXPECT_NE(std::find(v.sections.begin(), v.sections.end(), name), v.sections.end()) << name;
    // Each section once, and the reader sees the same ones.
    std::vector<std::string> seen;
    for (const pe::Section& s : file_->sections()) seen.push_back(s.name);
    // Comparing the vectors checks the order and the count as well as the names.
    EXPECT_EQ(v.sections, seen);
    // The ids 16, 1 and 1033 in hex. Since the whole list must match, a second resource would fail
    // the test.
    const std::vector<std::string> resource_path = {"000010", "000001", "000409"};
    EXPECT_EQ(v.resource_ids, resource_path);
    // Hex for the 988 bytes expected of the version resource.
    EXPECT_EQ(v.resource_size, "0003dc");
    char checksum[16];
    // objdump's checksum was kept as text, so the number is printed the same way, with eight
    // digits and leading zeros.
    std::snprintf(checksum, sizeof checksum, "%08x", file_->checksum());
    EXPECT_EQ(v.checksum, checksum);
}

// The generator names each case after its image instead of a number; googletest needs these names
// to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Built, ImageLayout, testing::ValuesIn(test::image_names),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
}  // namespace txc
