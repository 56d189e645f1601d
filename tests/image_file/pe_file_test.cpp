// The PE reader on a built image and on corrupted copies of it: every
// malformed header or directory is refused with its reason, and no
// corruption makes it read outside the file (this test is built with the
// address sanitizer and the library's bounds assertions).
#include "pe/pe_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

#include "tests/image_file/built_images.h"

namespace txc::pe {
namespace {

using test::get16;
using test::get32;
using test::HeaderOffsets;
using test::put16;
using test::put32;

// Checks the reader against values taken straight from the image bytes with HeaderOffsets, get16
// and get32, and relocations against objdump. The bytes are loaded once into a static string; a
// corrupting test edits its own copy and hands that to PeFile::read, which gives either a file or
// a problem text. Faults in the headers and the section table come out of read itself. Faults in a
// directory come out later, from the call that parses it, which returns an empty text on success.
// Two sweeps work on a smaller image because they copy it for each cut or changed byte.
const std::string& fixture() {
    static const std::string bytes = test::image_bytes("txc004en");
    return bytes;
}

// A file offset found from the section table by hand, independently of the reader.
size_t offset_of(std::string_view b, uint32_t rva) {
    // Section headers are 40 bytes each, and their count stands 2 bytes into the file header.
    // Within one, +12 is the address, +16 the size in the file and +20 the file offset.
    const HeaderOffsets h(b);
    for (size_t i = 0; i < get16(b, h.file_header + 2); ++i) {
        const size_t s = h.section_table + 40 * i;
        const uint32_t va = get32(b, s + 12), raw = get32(b, s + 16), at = get32(b, s + 20);
        // Testing rva >= va first keeps the unsigned difference from wrapping. With va 0x1000, raw
        // 0x200 and at 0x400, RVA 0x1010 gives 0x410, while 0x1200 is already outside.
        if (rva >= va && rva - va < raw) return at + (rva - va);
    }
    // ADD_FAILURE marks the test as failed but lets it run on, so a value must still be returned.
    ADD_FAILURE() << "no section holds RVA " << rva;
    return 0;
}

// The address one past the loaded bytes of the section that holds `rva`.
uint32_t loaded_end(std::string_view b, uint32_t rva) {
    const HeaderOffsets h(b);
    for (size_t i = 0; i < get16(b, h.file_header + 2); ++i) {
        const size_t s = h.section_table + 40 * i;
        const uint32_t size = get32(b, s + 8), va = get32(b, s + 12), raw = get32(b, s + 16);
        // The file pads a section's data, so the raw size can exceed the virtual size at +8. The
        // smaller of the two bounds what is loaded: size 0x1A0 with raw 0x200 ends at va + 0x1A0.
        if (rva >= va && rva - va < raw) return va + std::min(size, raw);
    }
    ADD_FAILURE() << "no section holds RVA " << rva;
    return 0;
}

// Turns a data directory index into the file offset of the directory itself: its header entry
// begins with the RVA, which offset_of then maps.
size_t directory_offset(std::string_view b, unsigned index) {
    return offset_of(b, get32(b, HeaderOffsets(b).directory(index)));
}

// The ASSERT macros need a function that returns void, so a refused fixture is recorded with
// EXPECT and then ends the test by an exception, before an empty optional is dereferenced.
PeFile read_fixture() {
    std::string problem;
    auto f = PeFile::read(fixture(), problem);
    EXPECT_TRUE(f) << problem;
    return f ? *f : throw std::runtime_error(problem);
}

TEST(PeReader, ReadsTheHeadersOfABuiltImage) {
    const PeFile f = read_fixture();
    EXPECT_EQ(f.machine(), machine_i386);
    // Bit 0x2000 of the characteristics marks a DLL.
    EXPECT_TRUE(f.characteristics() & 0x2000) << "a library";
    EXPECT_EQ(f.image_base(), 0x10000000u);
    // The checksum field stands 64 bytes into the optional header.
    EXPECT_EQ(f.checksum_offset(), HeaderOffsets(fixture()).optional_header + 64);
    EXPECT_EQ(f.checksum(), get32(fixture(), f.checksum_offset()));
    ASSERT_NE(f.section(".text"), nullptr);
    // The images are expected to start their code section with the entry point, so the two
    // addresses must agree.
    EXPECT_EQ(f.entry_point(), f.section(".text")->virtual_address);
    EXPECT_EQ(f.section("nonesuch"), nullptr);
    EXPECT_NE(f.directory(Directory::exports).rva, 0u);
}

TEST(PeReader, MapsAddressesToFileOffsetsAndBack) {
    const PeFile f = read_fixture();
    for (const Section& s : f.sections()) {
        SCOPED_TRACE(s.name);
        // A section without raw data has addresses but no bytes in the file, so there is no offset
        // to give and the checks below do not apply.
        if (s.raw_size == 0) {
            EXPECT_FALSE(f.rva_to_offset(s.virtual_address)) << "nothing of it is in the file";
            continue;
        }
        // Only the part that is both in the file and in the virtual size can be mapped. The checks
        // then probe its two edges: the first byte, the whole length, the last byte, and one byte
        // too many in each direction.
        const uint32_t loaded = std::min(s.raw_size, s.virtual_size);
        EXPECT_EQ(f.rva_to_offset(s.virtual_address), s.raw_offset);
        EXPECT_EQ(f.rva_to_offset(s.virtual_address, loaded), s.raw_offset);
        EXPECT_FALSE(f.rva_to_offset(s.virtual_address, loaded + 1)) << "one byte beyond the loaded data";
        EXPECT_EQ(f.rva_to_offset(s.virtual_address + loaded - 1), s.raw_offset + loaded - 1);
        EXPECT_EQ(f.offset_to_rva(s.raw_offset), s.virtual_address);
        EXPECT_EQ(f.offset_to_rva(s.raw_offset + loaded - 1), s.virtual_address + loaded - 1);
        EXPECT_FALSE(f.offset_to_rva(s.raw_offset + loaded - 1, 2));
    }
    EXPECT_EQ(f.rva_to_offset(0, 2), 0u) << "the headers map to themselves";
    // The highest 32-bit address: adding a length to it in 32 bits would wrap round to a small
    // number that looks valid.
    EXPECT_FALSE(f.rva_to_offset(0xFFFFFFFF));
    // The mapping is not symmetric for the headers: RVA 0 gives offset 0, but offset 0 gives no
    // RVA.
    EXPECT_FALSE(f.offset_to_rva(0)) << "the headers are no section";
}

TEST(PeReader, ReadsTextsOnlyInsideOneRegion) {
    const PeFile f = read_fixture();
    ExportTable table;
    ASSERT_EQ(f.exports(table), "");
    // The library name's RVA is at +12 of the export directory. It is read by hand here, so that
    // text_at is tested on an address that did not come from the reader.
    const uint32_t name_rva = get32(fixture(), directory_offset(fixture(), 0) + 12);
    EXPECT_EQ(f.text_at(name_rva), "txc004en.dll");
    // The name has 12 characters, so the limit counts the text without its NUL: 12 is just enough
    // and 11 is refused.
    EXPECT_EQ(f.text_at(name_rva, 12), "txc004en.dll");
    EXPECT_FALSE(f.text_at(name_rva, 11)) << "longer than the limit";
    EXPECT_FALSE(f.text_at(0x7FFFFFFF));
}

TEST(PeReader, ComputesTheHeaderChecksum) {
    struct Case {
        std::string bytes;
        // An offset of 100 lies beyond these short inputs, so no bytes are left out of the sum
        // there.
        size_t checksum_offset;
        uint32_t expected;
    };
    // The sum adds little-endian 16-bit words, folds the carry back in and finally adds the
    // length. For 01 02 03 that is 0x0201 + 0x0003 + 3 = 0x0207. Strings holding NUL bytes are
    // built with an explicit length, since they would otherwise end at the first NUL.
    const Case cases[] = {
        {"", 100, 0},
        {std::string("\x01\x02\x03", 3), 100, 0x0201 + 0x0003 + 3},   // odd length: last byte alone
        {std::string(4, '\xFF'), 100, 0xFFFF + 4},                    // 0x1FFFE folds to 0xFFFF
        {std::string(6, '\xFF'), 100, 0xFFFF + 6},                    // folds on every step
        {std::string("\xFF\xFF\xFF\xFF\x01\x00", 6), 0, 0x0001 + 6},  // the field counts as zero
        {std::string("\x01\x00\xFF\xFF\xFF\xFF\x02\x00", 8), 2, 0x0003 + 8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(compute_checksum(c.bytes, c.checksum_offset), c.expected) << testing::PrintToString(c.bytes);
    // The linker's own checksum of the image.
    const PeFile f = read_fixture();
    // Zero stands for an image without a checksum, which would leave nothing to compare the
    // computed value with.
    ASSERT_NE(f.checksum(), 0u);
    EXPECT_EQ(compute_checksum(f.bytes(), f.checksum_offset()), f.checksum());
}

// One way to damage an image: apply edits a private copy in place, and problem is a part of the
// message that must come back, so that a refusal for some other reason does not pass.
struct Corruption {
    const char* what;
    std::function<void(std::string&)> apply;
    const char* problem;
};

TEST(PeReader, RefusesMalformedHeaders) {
    const HeaderOffsets h(fixture());
    // Fields edited below: the section count at fh + 2, the optional header's size at fh + 16, the
    // size of all headers at opt + 60 and the directory count at opt + 92. For the first section,
    // st + 16 is the raw size and st + 20 the raw offset.
    const size_t fh = h.file_header, opt = h.optional_header, st = h.section_table;
    // The fixed part of the optional header takes 96 bytes and each directory 8, so a size of 96 +
    // 8 * 15 leaves room for 15 directories, one short of the 16 a PE32 header normally counts.
    // Offsets near 4 GiB test that adding a size to them does not wrap.
    const Corruption cases[] = {
        {"an empty file", [](std::string& b) { b.clear(); }, "does not start with \"MZ\""},
        {"no MZ", [](std::string& b) { b[0] = 'X'; }, "does not start with \"MZ\""},
        {"the NT headers beyond the end", [](std::string& b) { put32(b, 0x3C, b.size() - 10); }, "lie beyond the end"},
        {"the NT headers near 4 GiB", [](std::string& b) { put32(b, 0x3C, 0xFFFFFFF0); }, "lie beyond the end"},
        {"no PE signature", [&](std::string& b) { b[h.nt + 1] = 'X'; }, "no PE signature"},
        {"a file cut in the optional header", [&](std::string& b) { b.resize(opt + 50); },
         "optional header is truncated"},
        {"an optional header too small", [&](std::string& b) { put16(b, fh + 16, 64); }, "optional header is truncated"},
        {"a PE32+ file", [&](std::string& b) { put16(b, opt, 0x20B); }, "not a PE32 file"},
        {"17 data directories", [&](std::string& b) { put32(b, opt + 92, 17); }, "data directories"},
        {"more directories than room", [&](std::string& b) { put16(b, fh + 16, 96 + 8 * 15); }, "data directories"},
        {"headers larger than the file", [&](std::string& b) { put32(b, opt + 60, b.size() + 1); }, "headers claim"},
        {"97 sections", [&](std::string& b) { put16(b, fh + 2, 97); }, "97 sections"},
        {"a file cut in the section table",
         [&](std::string& b) {
             // Leaves one whole section header of 40 bytes and half of the next.
             b.resize(st + 60);
             // The old size of the headers could exceed the shortened file, which is a fault of
             // its own with another message. Zero takes it out of the way, so that the section
             // table is what gets refused.
             put32(b, opt + 60, 0);
         },
         "section table runs past"},
        {"a section's data past the end", [&](std::string& b) { put32(b, st + 16, b.size()); }, "runs past the end"},
        {"a section's data near 4 GiB", [&](std::string& b) { put32(b, st + 20, 0xFFFFFF00); }, "runs past the end"},
        {"a file cut in its last section", [](std::string& b) { b.pop_back(); }, "runs past the end"},
    };
    for (const Corruption& c : cases) {
        // Each case starts from a fresh copy, so the damage does not add up.
        std::string bytes = fixture();
        c.apply(bytes);
        std::string problem;
        EXPECT_FALSE(PeFile::read(bytes, problem)) << c.what;
        EXPECT_NE(problem.find(c.problem), std::string::npos) << c.what << ": " << problem;
    }
}

TEST(PeReader, RefusesMalformedDirectories) {
    const std::string& b0 = fixture();
    const HeaderOffsets h(b0);
    // File offsets of the export, import and resource directories, in that order. The edits below
    // are made relative to them.
    const size_t ed = directory_offset(b0, 0), id = directory_offset(b0, 1), rs = directory_offset(b0, 2);
    // A valid name address, borrowed further down to make a false import descriptor look real.
    const uint32_t export_name_rva = get32(b0, ed + 12);
    // The last descriptor that fits into the import section.
    const uint32_t last_import = loaded_end(b0, get32(b0, h.directory(1))) - 20;
    // The version resource's path through the tree: type, id, language, data entry.
    const size_t id_table = rs + (get32(b0, rs + 20) & 0x7FFFFFFF);
    // A resource table has a 16-byte header followed by 8-byte entries, so +16 is the first
    // entry's id and +20 its target, counted from the start of the resources. The top bit of the
    // target marks a subtable and is masked off. The walk takes the first entry at each level.
    const size_t language_table = rs + (get32(b0, id_table + 20) & 0x7FFFFFFF);
    // No mask here: the top bit is clear when an entry leads to data, and data is what a language
    // entry must lead to.
    const size_t data_entry = rs + get32(b0, language_table + 20);
    // Tells the loop which call has to find the damage.
    enum Which { exports, imports, resource };
    struct DirectoryCorruption {
        Corruption c;
        Which which;
    };
    // The address 0x00FFFFF0 serves as one that no section of the fixture holds. Among the
    // resource cases, toggling the top bit of an entry's target swaps table and data, and writing
    // 17 over the type or 1031 over the language makes the lookup of 16, 1, 1033 fail.
    const DirectoryCorruption cases[] = {
        {{"exports outside every section", [&](std::string& b) { put32(b, h.directory(0), 0x00FFFFF0); }, "lies outside"},
         exports},
        {{"a library name outside", [&](std::string& b) { put32(b, ed + 12, 0x00FFFFF0); }, "library name lies outside"},
         exports},
        {{"a huge name count", [&](std::string& b) { put32(b, ed + 24, 0x10000000); }, "claims"}, exports},
        {{"an address table beyond the section", [&](std::string& b) { put32(b, ed + 20, 65536); }, "tables lie outside"},
         exports},
        {{"a name outside", [&](std::string& b) { put32(b, offset_of(b, get32(b, ed + 32)), 0x00FFFFF0); },
          "name of export 0 lies outside"},
         exports},
        {{"an ordinal beyond the address table", [&](std::string& b) { put16(b, offset_of(b, get32(b, ed + 36)), 2); },
          "beyond the address table"},
         exports},
        {{"imports outside every section", [&](std::string& b) { put32(b, h.directory(1), 0x00FFFFF0); }, "runs outside"},
         imports},
        {{"an import without its end",
          [&](std::string& b) {
              // Moves the import directory to the last place where a 20-byte descriptor still
              // fits, so that the next one would begin at the end of the loaded data.
              put32(b, h.directory(1), last_import);
              // The name is at +12 of a descriptor. A valid one there keeps the entry from being
              // taken for the terminator or refused for its name, and the reader must go on to the
              // next descriptor, which is outside.
              put32(b, offset_of(b, last_import) + 12, export_name_rva);
          },
          "runs outside"},
         imports},
        {{"an imported name outside", [&](std::string& b) { put32(b, id + 12, 0x00FFFFF0); }, "lies outside"}, imports},
        {{"resources outside every section", [&](std::string& b) { put32(b, h.directory(2), 0x00FFFFF0); },
          "lies outside"},
         resource},
        {{"a resource table too long", [&](std::string& b) { put16(b, rs + 14, 0xFFFF); }, "runs outside"}, resource},
        {{"no version resource", [&](std::string& b) { put32(b, rs + 16, 17); }, "not present"}, resource},
        {{"a type that is data", [&](std::string& b) { put32(b, rs + 20, get32(b, rs + 20) & 0x7FFFFFFF); },
          "is data, not a table"},
         resource},
        {{"a subtable far away", [&](std::string& b) { put32(b, rs + 20, 0xFFFFFFF0); }, "lies outside"}, resource},
        {{"a language that is a table", [&](std::string& b) { put32(b, language_table + 20, 0x80000000); },
          "is a table, not data"},
         resource},
        {{"another language", [&](std::string& b) { put32(b, language_table + 16, 1031); }, "not present"}, resource},
        {{"data larger than the file", [&](std::string& b) { put32(b, data_entry + 4, 0x10000); },
          "its data lies outside"},
         resource},
    };
    for (const DirectoryCorruption& d : cases) {
        std::string bytes = b0;
        d.c.apply(bytes);
        std::string problem;
        auto f = PeFile::read(bytes, problem);
        // Reading must still succeed, because read does not look into these directories. A refusal
        // here would mean that the edit hit something else.
        ASSERT_TRUE(f) << d.c.what << ": " << problem;
        ExportTable table;
        std::vector<std::string> libraries;
        std::string data;
        // Version information is resource type 16, here with id 1, and 1033 is US English.
        problem = d.which == exports   ? f->exports(table)
                  : d.which == imports ? f->imports(libraries)
                                       : f->resource(16, 1, 1033, data);
        EXPECT_NE(problem.find(d.c.problem), std::string::npos) << d.c.what << ": \"" << problem << "\"";
    }
}

// Everything the reader offers, on one file; what it returns must lie in it.
void read_everything(const std::string& bytes) {
    std::string problem;
    auto f = PeFile::read(bytes, problem);
    if (!f) {
        // A refusal must come with a reason.
        EXPECT_FALSE(problem.empty());
        return;
    }
    for (const Section& s : f->sections()) {
        if (s.raw_size) {
            // The sum is made in 64 bits; in 32 bits a large offset plus a size could wrap and
            // pass the comparison.
            ASSERT_LE(uint64_t{s.raw_offset} + s.raw_size, bytes.size()) << s.name;
        }
        // A corrupted section may well have no mapping for these 4 bytes, which is fine; but an
        // offset that is returned must have all 4 inside the file.
        if (auto at = f->rva_to_offset(s.virtual_address, 4)) {
            ASSERT_LE(*at + 4, bytes.size());
        }
    }
    ExportTable table;
    if (f->exports(table).empty()) {
        // The name is searched together with its NUL, so a name that was cut short or ran on past
        // its end is not found.
        for (const Export& e : table.named) ASSERT_NE(bytes.find(e.name + '\0'), std::string::npos);
    }
    std::vector<std::string> libraries;
    // The result does not matter here: the call is made so that the sanitizer sees what it reads.
    f->imports(libraries);
    std::string data;
    if (f->resource(16, 1, 1033, data).empty()) {
        // The data must be one unbroken piece of the file.
        ASSERT_NE(bytes.find(data), std::string::npos);
    }
}

// Every cut before the end of the last section's data, on the smallest image
// (a copy per cut): it has the same sections as txc004en, in the same order.
TEST(PeReader, RefusesEveryTruncatedFile) {
    const std::string b = test::image_bytes("txc004zt");
    std::string problem;
    const std::optional<PeFile> f = PeFile::read(b, problem);
    ASSERT_TRUE(f) << problem;
    const auto section_names = [](const PeFile& file) {
        std::vector<std::string> names;
        for (const Section& s : file.sections()) names.push_back(s.name);
        return names;
    };
    // Equal section names in equal order are what lets the smaller image stand in for the usual
    // fixture; if the images ever differ, this stops the test.
    ASSERT_EQ(section_names(*f), section_names(read_fixture()));
    size_t data_end = 0;
    // The sections need not lie in the file in table order, so the furthest end is taken and not
    // that of the last entry.
    for (const Section& s : f->sections()) data_end = std::max<size_t>(data_end, s.raw_offset + s.raw_size);
    // With an end of 0 the loop below would not run at all and the test would pass without
    // checking anything.
    ASSERT_GT(data_end, 0u);
    // The cuts run from the empty file up to one byte short of the data's end. The cost grows with
    // the square of the size, as each step copies up to n bytes.
    for (size_t n = 0; n < data_end; ++n) {
        ASSERT_FALSE(PeFile::read(b.substr(0, n), problem)) << "cut at " << n;
    }
}

// On the smallest image, as the truncation sweep: a copy per change.
TEST(PeReader, StaysInsideTheFileWhateverByteIsChanged) {
    const std::string b0 = test::image_bytes("txc004zt");
    const HeaderOffsets h(b0);
    // The first range covers all headers, as their total size stands at +60 of the optional
    // header.
    std::vector<std::pair<size_t, size_t>> ranges = {{0, get32(b0, h.optional_header + 60)}};
    // Adds the first 96 bytes of the export, import and resource directories, where their headers
    // and first entries are. Ranges may overlap; that costs time but does no harm.
    for (unsigned d : {0u, 1u, 2u}) ranges.push_back({directory_offset(b0, d), 0x60});
    for (auto [start, length] : ranges)
        for (size_t at = start; at < start + length && at < b0.size(); ++at)
            for (unsigned char v : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
                // Starting again from the good image means that exactly one byte is changed at a
                // time.
                std::string bytes = b0;
                bytes[at] = static_cast<char>(v);
                read_everything(bytes);
                // A failed ASSERT inside read_everything returns from that function only, so it
                // has to be asked for here. Stopping names the byte and value to reproduce it
                // with.
                if (testing::Test::HasFatalFailure()) FAIL() << "byte " << at << " set to " << int(v);
            }
}

// The places of the HIGHLOW fixups, as objdump -p reports them.
std::vector<uint32_t> objdump_relocations(const std::string& path) {
    const std::string command = std::string(TXC_OBJDUMP) + " -p " + test::shell_quoted(path);
    std::string out;
    // If the command cannot be started, the output stays empty and so does the list, which the
    // caller's comparison then reports.
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        // Reads in blocks until fread returns 0; a short block is appended with its true length.
        for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        EXPECT_EQ(pclose(p), 0) << command;
    }
    std::vector<uint32_t> places;
    // Each fixup line carries its address in brackets before the type, so the search goes back
    // from the word to the nearest bracket. From "[1004] HIGHLOW" the number 0x1004 is read, and
    // stoul stops at the closing bracket.
    for (size_t at = out.find("HIGHLOW"); at != std::string::npos; at = out.find("HIGHLOW", at + 1)) {
        const size_t open = out.rfind('[', at);
        places.push_back(static_cast<uint32_t>(std::stoul(out.substr(open + 1), nullptr, 16)));
    }
    // The comparison is by position, so the reader's own list has to be in ascending order as
    // well.
    std::sort(places.begin(), places.end());
    return places;
}

TEST(PeReader, ReadsTheBaseRelocationsObjdumpReports) {
    for (const char* name : test::image_names) {
        SCOPED_TRACE(name);
        std::string problem;
        auto f = PeFile::read(test::image_bytes(name), problem);
        ASSERT_TRUE(f) << problem;
        std::vector<uint32_t> places;
        ASSERT_EQ(f->base_relocations(places), "");
        // Keeps two empty lists from counting as agreement.
        EXPECT_GT(places.size(), 8u);
        EXPECT_EQ(places, objdump_relocations(test::image_path(name).string()));
        for (uint32_t p : places) {
            // A fixup patches a 32-bit address, so all 4 bytes must lie in one section. This must
            // hold before u32_at is dereferenced below.
            ASSERT_NE(f->section_at(p, 4), nullptr) << "a fixup outside the sections at " << p;
            // Every place holds an address inside the image.
            auto rva = f->va_to_rva(*f->u32_at(p));
            ASSERT_TRUE(rva && *rva < f->size_of_image()) << p;
        }
    }
}

TEST(PeReader, RefusesMalformedBaseRelocations) {
    const std::string& b0 = fixture();
    const HeaderOffsets h(b0);
    // Directory 5 holds the base relocations. dir is the place of its entry in the header, with
    // the size at dir + 4, while table is the place of the first block.
    const size_t dir = h.directory(5), table = directory_offset(b0, 5);
    // A block starts with its page address and, at +4, its size including the 8-byte header;
    // 16-bit fixups follow from +8.
    const uint32_t first_size = get32(b0, table + 4);
    // A fixup has its type in the top 4 bits and the offset in the page in the low 12, so 0xA000
    // sets type 10 and keeps the offset. Cutting the table at first_size + 4 leaves half of the
    // second block's header. Size 9 would leave one byte after the header, half a fixup.
    const Corruption cases[] = {
        {"a table outside every section", [&](std::string& b) { put32(b, dir, 0x00FFFFF0); },
         "lie outside the file's data"},
        {"a table longer than its section", [&](std::string& b) { put32(b, dir + 4, 0x100000); }, "lie outside"},
        {"a block smaller than its header", [&](std::string& b) { put32(b, table + 4, 4); }, "has size 4"},
        {"a block of odd size", [&](std::string& b) { put32(b, table + 4, 9); }, "has size 9"},
        {"a block past the table", [&](std::string& b) { put32(b, table + 4, get32(b, dir + 4) + 8); }, "has size"},
        {"a table cut in a block header", [&](std::string& b) { put32(b, dir + 4, first_size + 4); },
         "end inside a block header"},
        {"a 64-bit fixup",
         [&](std::string& b) { put16(b, table + 8, static_cast<uint16_t>(0xA000 | (get16(b, table + 8) & 0xFFF))); },
         "of type 10"},
        {"a page near 4 GiB", [&](std::string& b) { put32(b, table, 0xFFFFFFF0); }, "names page"},
    };
    for (const Corruption& c : cases) {
        std::string bytes = b0;
        c.apply(bytes);
        std::string problem;
        auto f = PeFile::read(bytes, problem);
        ASSERT_TRUE(f) << c.what << ": " << problem;
        // Starts with entries of its own, so that a call which reports no problem but leaves them
        // in the list is noticed.
        std::vector<uint32_t> places{1, 2, 3};
        problem = f->base_relocations(places);
        EXPECT_NE(problem.find(c.problem), std::string::npos) << c.what << ": \"" << problem << "\"";
        EXPECT_TRUE(places.empty() || !problem.empty()) << c.what;
    }
    // No relocations at all: none, and no problem.
    std::string bytes = b0;
    // Address and size both zero is how an image says that it has no such directory.
    put32(bytes, dir, 0);
    put32(bytes, dir + 4, 0);
    std::string problem;
    auto f = PeFile::read(bytes, problem);
    // The old entry must be gone afterwards, although there is nothing to read.
    std::vector<uint32_t> places{1};
    ASSERT_TRUE(f);
    EXPECT_EQ(f->base_relocations(places), "");
    EXPECT_TRUE(places.empty());
}

TEST(PeReader, ReadsBoundedInsideOneSection) {
    const PeFile f = read_fixture();
    // Refers to a section held by f, and section_at is compared with it by address below, so f
    // must stay alive and unchanged.
    const Section& rdata = *f.section(".rdata");
    const uint32_t start = rdata.virtual_address, end = start + std::min(rdata.raw_size, rdata.virtual_size);
    EXPECT_EQ(f.section_at(start), &rdata);
    // The last 4 loaded bytes are the last place where a 32-bit value fits; one byte further on,
    // it has to be refused.
    EXPECT_EQ(f.section_at(end - 4, 4), &rdata);
    EXPECT_EQ(f.section_at(end - 3, 4), nullptr) << "three bytes in, one past the loaded data";
    EXPECT_EQ(f.section_at(0), nullptr) << "the headers are no section";
    EXPECT_EQ(f.section_at(0xFFFFFFFF), nullptr);
    EXPECT_EQ(f.bytes_at(end - 4, 4), std::string_view(fixture()).substr(rdata.raw_offset + (end - 4 - start), 4));
    EXPECT_FALSE(f.bytes_at(end - 4, 5));
    // A length that wraps when added to an address must not slip through the bounds check.
    EXPECT_FALSE(f.bytes_at(start, SIZE_MAX));
    EXPECT_EQ(f.u32_at(end - 4), get32(fixture(), rdata.raw_offset + (end - 4 - start)));
    EXPECT_FALSE(f.u32_at(end - 3));
    EXPECT_EQ(f.va_to_rva(f.image_base() + 5), 5u);
    // Below the image base the unsigned subtraction would wrap to 0xFFFFFFFF.
    EXPECT_FALSE(f.va_to_rva(f.image_base() - 1));

    // A text must end inside its section: the last bytes made into one without a NUL.
    std::string bytes = fixture();
    // File offset of the last loaded byte. Padding may follow it in the file, and a NUL there must
    // not count as the end of a text.
    const size_t last = rdata.raw_offset + (end - 1 - start);
    bytes[last - 1] = 'a';
    bytes[last] = 'b';
    std::string problem;
    auto g = PeFile::read(bytes, problem);
    ASSERT_TRUE(g) << problem;
    EXPECT_FALSE(g->section_text_at(end - 2));
    // With a NUL as the last byte the same address holds "a". The address of the NUL itself holds
    // an empty text, which is not the same as no text, as found one byte further on.
    bytes[last] = '\0';
    g = PeFile::read(bytes, problem);
    EXPECT_EQ(g->section_text_at(end - 2), "a");
    EXPECT_EQ(g->section_text_at(end - 1), "");
    EXPECT_FALSE(g->section_text_at(end));
}

}  // namespace
}  // namespace txc::pe
