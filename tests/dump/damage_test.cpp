// The image reader on damaged copies of a real image: each fault it checks
// gives its one line and exit status 2 from txcdump and txcdiff; every
// truncation and every byte flip of txc004zt is either refused in one line
// or read as a catalog, never read outside the file (this test is built with
// the address sanitizer and the library's bounds assertions), and a flip of
// any byte of the tables or texts never reads back as the original catalog.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "dump/diff.h"
#include "dump/image_reader.h"
#include "pe/pe_file.h"
#include "tests/image_file/built_images.h"

namespace fs = std::filesystem;

namespace txc::test {
namespace {

// A real image with what the reader found in it, and offsets to patch.
struct Original {
    // The bytes stay as they were read; a test damages its own copy, and the offsets below are
    // worked out from this undamaged one.
    std::string name, bytes;
    dump::ImageCatalog image;
    std::optional<pe::PeFile> pe;

    // Reads the same bytes twice: with the reader under test, for the places and messages, and as
    // a plain PE file, for turning addresses into file offsets. If the reader refuses them, the
    // failure is recorded and the image stays empty, so a test has to check for messages before it
    // indexes them.
    explicit Original(const char* n) : name(n), bytes(image_bytes(n)) {
        std::string problem;
        auto read = dump::read_image_bytes(bytes, name, problem);
        if (read) image = *read;
        else ADD_FAILURE() << problem;
        pe = pe::PeFile::read(bytes, problem);
    }
    // Turns an RVA into an offset in the file. An RVA without one fails the test but still gives
    // 0, because gtest's fatal assertions cannot be used in a function that returns a value.
    size_t at(uint32_t rva) const {
        auto o = pe->rva_to_offset(rva);
        EXPECT_TRUE(o) << "no file offset for RVA " << rva;
        return o.value_or(0);
    }
    // The image stores absolute addresses, so a patch that plants a pointer has to add the image
    // base to the RVA.
    uint32_t va(uint32_t rva) const { return pe->image_base() + rva; }
    const dump::ImagePlaces& places() const { return image.places; }
    // An entry takes 8 bytes: the group in 16 bits at offset 0, the number in 16 bits at 2 and the
    // text's absolute address in 32 bits at 4. Entry 3 thus begins 24 bytes into the table.
    size_t entry(size_t i) const { return at(places().entries + 8 * static_cast<uint32_t>(i)); }
    uint32_t text_rva(size_t i) const { return get32(bytes, entry(i) + 4) - pe->image_base(); }
    // Message i belongs to entry i of the table; the faults and catalog_bytes rely on this shared
    // order. An index past the end throws.
    const Message& message(size_t i) const { return image.catalog.messages.at(i); }
    // The file offset of a 32-bit value inside the first `span` bytes of code at `rva`.
    size_t in_code(uint32_t rva, uint32_t value, size_t span = 128) const {
        // A value inside an instruction need not be aligned, so the search tries each byte offset
        // and returns the first match. The value should therefore not occur earlier in the routine
        // by chance.
        const size_t from = at(rva);
        for (size_t i = from; i < from + span; ++i)
            if (get32(bytes, i) == value) return i;
        ADD_FAILURE() << "no " << value << " in the code at " << rva;
        return 0;
    }
    // The file offset of the base relocation entry for the place `rva`.
    size_t relocation_entry(uint32_t rva) const {
        // Walks the relocation blocks of the undamaged bytes. A block starts with its page's RVA
        // and its size, both 32-bit, followed by 16-bit entries: the type in the top 4 bits, the
        // offset in the page in the low 12. With page 0x5000, the entry 0x3054 is of type 3, a
        // 32-bit address, and adjusts RVA 0x5054.
        const pe::DataDirectory d = pe->directory(pe::Directory::base_relocations);
        const size_t start = at(d.rva);
        for (size_t block = start; block < start + d.size;) {
            const uint32_t page = get32(bytes, block), size = get32(bytes, block + 4);
            // The stored size counts the block's 8-byte header too, so the entries run from block
            // + 8 to block + size.
            for (size_t e = block + 8; e < block + size; e += 2)
                if ((get16(bytes, e) >> 12) == 3 && page + (get16(bytes, e) & 0xFFFu) == rva) return e;
            block += size;
        }
        ADD_FAILURE() << "no base relocation for RVA " << rva;
        return 0;
    }
    // The loaded end of the section that holds `rva`.
    uint32_t section_end(uint32_t rva) const {
        // A section's usable bytes end at the smaller of its two sizes: past the raw size the file
        // has no data, past the virtual size the data is not part of the section in memory. At
        // 0x4000 with raw size 0x600 and virtual size 0x5A4 the end is 0x45A4. Testing rva against
        // the start first keeps the unsigned subtraction from wrapping.
        for (const pe::Section& s : pe->sections())
            if (rva >= s.virtual_address && rva - s.virtual_address < std::min(s.raw_size, s.virtual_size))
                return s.virtual_address + std::min(s.raw_size, s.virtual_size);
        ADD_FAILURE() << "no section holds RVA " << rva;
        return 0;
    }
};

// Built on the first call and shared by the tests of this program, which get it as const and so
// have to copy the bytes before they damage them.
const Original& zt() {
    static const Original o("txc004zt");
    return o;
}

// Writes a number the way the expected lines show it: capital digits without leading zeros, so
// 0x20B and not 0x0000020B.
std::string hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%X", v);
    return buf;
}

// An absolute address that has to lie outside the sections of the image, whatever pointer it
// replaces.
constexpr uint32_t wild = 0x7FFF0000;

// One way to damage the image, paired with the line it must give. Both functions get the undamaged
// original, so the expected line is built from its places and not from the patched bytes.
struct Fault {
    const char* what;
    // Patches a copy of the original's bytes and must change at least one of them. It returns
    // nothing, which lets it use fatal assertions; these leave only the function itself, not the
    // test that called it.
    std::function<void(const Original&, std::string&)> damage;
    std::function<std::string(const Original&)> expected;  // the line after "FILE: error: "
};

// Both the reader's test and the tools' test run through this table, so a new fault added here is
// checked in the library and on the command line.
const std::vector<Fault>& faults() {
    using O = const Original&;
    static const std::vector<Fault> table = {
        {"not a PE file", [](O, std::string& b) { b = "hello, world"; },
         [](O) { return std::string("not a PE32 image: no DOS header: the file does not start with \"MZ\""); }},
        {"a PE32+ file", [](O, std::string& b) { put16(b, HeaderOffsets(b).optional_header, 0x20B); },
         [](O) { return std::string("not a PE32 file: the optional header's magic is 0x20B"); }},
        {"another machine", [](O, std::string& b) { put16(b, HeaderOffsets(b).file_header, 0x8664); },
         [](O) { return std::string("not a 32-bit x86 image: machine 0x8664"); }},
        {"truncated", [](O, std::string& b) { b.resize(b.size() - 100); },
         [](O) { return std::string("not a PE32 image: the data of section \".reloc\" runs past the end of the file"); }},
        {"a section named with a line feed, its data past the end",
         [](O, std::string& b) {
             // Section headers are 40 bytes each and their count lies 2 bytes into the file
             // header; with 5 sections the last header starts 160 bytes into the table.
             const HeaderOffsets h(b);
             const size_t last = h.section_table + 40 * (get16(b, h.file_header + 2) - 1);
             // The explicit length of 8 keeps the NULs in the string, so the name field is
             // replaced by just as many bytes and nothing after it moves.
             b.replace(last, 8, std::string("a\nb\0\0\0\0\0", 8));
             put32(b, last + 16, 0x100000);
         },
         [](O) {
             // The line feed has to come out as the four characters \x0A, or the section name
             // would break the diagnostic into two lines.
             return std::string("not a PE32 image: the data of section \"a\\x0Ab\" runs past the end of the file");
         }},
        {"a relocation block of odd size",
         [](O o, std::string& b) { put32(b, o.at(o.pe->directory(pe::Directory::base_relocations).rva) + 4, 7); },
         [](O o) {
             return "the base relocation block at " + hex(o.pe->directory(pe::Directory::base_relocations).rva) +
                    " has size 7";
         }},
        {"a 64-bit relocation",
         [](O o, std::string& b) {
             // Replaces just the type in the top 4 bits and keeps the offset in the page: 0x3054
             // becomes 0xA054, type 10.
             const size_t e = o.relocation_entry(o.places().record + 84);
             put16(b, e, static_cast<uint16_t>(0xA000 | (get16(b, e) & 0xFFF)));
         },
         [](O o) {
             // The line names the place of the relocation entry itself, not the address it
             // adjusts, so the entry's file offset is turned back into an RVA.
             return "a base relocation of type 10 at " +
                    hex(*o.pe->offset_to_rva(o.relocation_entry(o.places().record + 84))) +
                    ": a PE32 image has only 32-bit ones";
         }},
        {"the record's marker", [](O o, std::string& b) { b[o.at(o.places().record)] = 'X'; },
         [](O o) {
             return "no Image Information Record at " + hex(o.va(o.places().record)) +
                    ": its marker is not \"ZOR_Image_Information=\"";
         }},
        {"the record's magic", [](O o, std::string& b) { put32(b, o.at(o.places().record + 24), 0xDEADBEEF); },
         [](O) { return std::string("the Image Information Record's magic is 0xDEADBEEF, not 0xB0BDEBED"); }},
        {"the record's build date without its NUL",
         [](O o, std::string& b) { b.replace(o.at(o.places().record + 58), 26, 26, 'x'); },
         [](O) { return std::string("the record's build date fills its 26 bytes without a NUL"); }},
        {"a wild catalog list", [](O o, std::string& b) { put32(b, o.at(o.places().record + 84), wild); },
         [](O) { return "the catalog list at " + hex(wild) + " lies outside the image's sections"; }},
        {"a catalog list address the relocations miss",
         [](O o, std::string& b) { put16(b, o.relocation_entry(o.places().record + 84), 0); },
         [](O o) {
             // A relocation entry of 0 has type 0, which is mere padding. The pointer still holds
             // the right value, so the fault shows only if the reader compares pointers with the
             // relocations; the line names where the pointer is stored.
             return "the address of the catalog list at " + hex(o.va(o.places().record + 84)) +
                    " is not adjusted by the base relocations";
         }},
        {"a wild copyright text", [](O o, std::string& b) { put32(b, o.at(o.places().record + 88), wild); },
         [](O) { return "the record's copyright text at " + hex(wild) + " lies outside the image's sections"; }},
        {"a wild descriptor", [](O o, std::string& b) { put32(b, o.at(o.places().catalog_list), wild); },
         [](O) { return "the catalog list's first descriptor at " + hex(wild) + " lies outside the image's sections"; }},
        {"two catalogs in the list",
         [](O o, std::string& b) { put32(b, o.at(o.places().catalog_list + 4), o.va(o.places().descriptor)); },
         [](O o) {
             // The second slot gets the address of the valid first descriptor, so it is the number
             // of catalogs that is refused and not a bad pointer.
             return "the catalog list at " + hex(o.va(o.places().catalog_list)) + " holds more than one catalog";
         }},
        {"a descriptor's fixed field", [](O o, std::string& b) { put32(b, o.at(o.places().descriptor + 32), 9684); },
         [](O o) { return "the Catalog Descriptor at " + hex(o.va(o.places().descriptor)) + " has wrong fixed fields"; }},
        {"the catalog name without its NUL",
         [](O o, std::string& b) { b.replace(o.at(o.places().descriptor + 12), 12, 12, 'x'); },
         [](O) { return std::string("the descriptor's catalog name fills its 12 bytes without a NUL"); }},
        {"a catalog name with a control character",
         [](O o, std::string& b) { b[o.at(o.places().descriptor + 13)] = '\n'; },
         [](O) { return std::string("the descriptor's catalog name is not a text of printable ASCII"); }},
        {"an empty build unit",
         [](O o, std::string& b) { b[o.at(get32(b, o.at(o.places().version_record + 20)) - o.pe->image_base())] = 0; },
         [](O) {
             // Word 5 lies at byte 20 of the record, as words are 4 bytes. The patch follows its
             // address and zeroes the first character of the text: the pointer stays good and the
             // text becomes empty.
             return std::string("word 5 of the Version-Control Record, the build unit, is not a text of printable ASCII");
         }},
        {"a lookup routine in data",
         [](O o, std::string& b) { put32(b, o.at(o.places().descriptor + 24), o.va(o.places().descriptor)); },
         [](O o) {
             // The descriptor's own address lies inside the image but in data, which separates
             // this check from the one for a wild address below.
             return "the descriptor's lookup routine at " + hex(o.va(o.places().descriptor)) +
                    " does not lie in a code section";
         }},
        {"a wild lookup routine", [](O o, std::string& b) { put32(b, o.at(o.places().descriptor + 24), wild); },
         [](O) { return "the descriptor's lookup routine at " + hex(wild) + " lies outside the image's sections"; }},
        {"a group bound beyond 32767",
         [](O o, std::string& b) {
             // The bound is a constant in the lookup routine's code, found there by its value.
             // 0x10000 is 65536, above the highest bound allowed.
             put32(b, o.in_code(o.places().lookup, static_cast<uint32_t>(o.image.group_bound)), 0x10000);
         },
         [](O) { return std::string("the lookup routine's group bound is 65536, outside 0 to 32767"); }},
        {"a group table outside its section",
         [](O o, std::string& b) {
             // 30000 passes the range check on the bound, so the size of the table is what fails:
             // rows 0 to 30000 are 30001 rows of 4 bytes, or 120004 bytes.
             put32(b, o.in_code(o.places().lookup, static_cast<uint32_t>(o.image.group_bound)), 30000);
         },
         [](O o) {
             return "the group count table (120004 bytes at " + hex(o.va(o.places().group_count_table)) +
                    ") lies outside the image's sections";
         }},
        {"a lookup routine whose empty text is another",
         [](O o, std::string& b) {
             // Moves the address in the routine's code by one byte, so it still lies in the image
             // but no longer agrees with the one in the Version-Control Record.
             put32(b, o.in_code(o.places().lookup, o.va(o.places().empty_text)), o.va(o.places().empty_text + 1));
         },
         [](O o) {
             return "the lookup routine's empty text at " + hex(o.va(o.places().empty_text + 1)) +
                    " is not that of the Version-Control Record at " + hex(o.va(o.places().empty_text));
         }},
        {"a group row that is neither run nor empty",
         [](O o, std::string& b) { put32(b, o.at(o.places().group_count_table), 5); },
         [](O) {
             // Row 0 is an empty group in this image, marked by start -1. Only its count is
             // patched, so the two tables contradict each other.
             return std::string("group row 0 holds start -1 and count 5: neither a run of entries nor an empty group");
         }},
        {"a group row that starts past the entries",
         [](O o, std::string& b) {
             // The tables have one row more than the bound, so the index group_bound is the last
             // row. It is the first with entries here, which is why the line speaks of 0 entries
             // before it.
             put32(b, o.at(o.places().group_start_table + 4 * static_cast<uint32_t>(o.image.group_bound)), 1000);
         },
         [](O o) {
             return "group row " + std::to_string(o.image.group_bound) +
                    " starts at entry 1000, past the 0 entries of the runs before it";
         }},
        {"a group row whose run reaches past the entry table",
         [](O o, std::string& b) {
             // The size of the entry table follows from the counts of the runs: 100000 entries of
             // 8 bytes are 800000 bytes, more than the section holds.
             put32(b, o.at(o.places().group_count_table + 4 * static_cast<uint32_t>(o.image.group_bound)), 100000);
         },
         [](O o) {
             return "the entry table of 100000 entries (800000 bytes at " + hex(o.va(o.places().entries)) +
                    ") lies outside the image's sections";
         }},
        {"an entry in the wrong group", [](O o, std::string& b) { put16(b, o.entry(3), 616); },
         [](O o) { return "entry 3 of the run of group " + std::to_string(o.message(3).group) + " holds group 616"; }},
        {"a run that is not sorted",
         [](O o, std::string& b) { put16(b, o.entry(1) + 2, static_cast<uint16_t>(o.message(0).number)); },
         [](O o) {
             // Entry 1 gets the number of entry 0, so the line shows one number twice: a run has
             // to rise strictly, and a duplicate counts as unsorted.
             return "the run of group " + std::to_string(o.message(0).group) + " is not sorted: entry 1 holds number " +
                    std::to_string(o.message(0).number) + " after " + std::to_string(o.message(0).number);
         }},
        {"a wild text", [](O o, std::string& b) { put32(b, o.entry(0) + 4, wild); },
         [](O o) {
             return "the text of " + std::to_string(o.message(0).group) + "." + std::to_string(o.message(0).number) +
                    " at " + hex(wild) + " lies outside the image's sections";
         }},
        {"a text address the relocations miss",
         [](O o, std::string& b) { put16(b, o.relocation_entry(o.places().entries + 4), 0); },
         [](O o) {
             // As with the catalog list, the stored address stays right and only its relocation is
             // gone; the line names the address field, 4 bytes into the first entry.
             return "the address of the text of " + std::to_string(o.message(0).group) + "." +
                    std::to_string(o.message(0).number) + " at " + hex(o.va(o.places().entries + 4)) +
                    " is not adjusted by the base relocations";
         }},
        {"a text without its NUL",
         [](O o, std::string& b) {
             // The last two loaded bytes of the section become a text that runs to its end. With
             // an end of 0x5400 they are 0x53FE and 0x53FF, and the first entry is pointed at
             // 0x53FE.
             const uint32_t end = o.section_end(o.places().empty_text);
             // The two bytes must lie behind the empty text; overwriting its NUL would damage a
             // second thing and could give another line.
             ASSERT_GT(end - 2, o.places().empty_text) << "the empty text is not the section's last byte but two";
             b[o.at(end - 2)] = 'x';
             b[o.at(end - 1)] = 'y';
             put32(b, o.entry(0) + 4, o.va(end - 2));
         },
         [](O o) {
             return "the text of " + std::to_string(o.message(0).group) + "." + std::to_string(o.message(0).number) +
                    " at " + hex(o.va(o.section_end(o.places().empty_text) - 2)) +
                    " has no NUL before the end of its section";
         }},
        {"an empty text that is not the image's empty text",
         [](O o, std::string& b) {
             // The byte after the empty text must be a NUL as well, so that the new address also
             // reads as an empty text and differs by its place alone.
             ASSERT_EQ(b[o.at(o.places().empty_text + 1)], '\0');
             put32(b, o.entry(0) + 4, o.va(o.places().empty_text + 1));
         },
         [](O o) {
             return "the text of " + std::to_string(o.message(0).group) + "." + std::to_string(o.message(0).number) +
                    " at " + hex(o.va(o.places().empty_text + 1)) + " is empty but is not the image's empty text";
         }},
        {"a text that is not UTF-8", [](O o, std::string& b) { b[o.at(o.text_rva(0))] = '\xFF'; },
         [](O o) {
             // The byte 0xFF occurs nowhere in valid UTF-8, so the decoder has to stop at the
             // text's first byte.
             return "the text of " + std::to_string(o.message(0).group) + "." + std::to_string(o.message(0).number) +
                    " at " + hex(o.va(o.text_rva(0))) + ": invalid UTF-8 byte at byte 0";
         }},
        {"no tkvercn1",
         [](O, std::string& b) {
             // The length 9 takes in the closing NUL, so a longer name that merely begins the same
             // way is not matched.
             const size_t at = b.find(std::string("tkvercn1\0", 9));
             ASSERT_NE(at, std::string::npos);
             // Changes the last letter of the name only; its length and the place of what follows
             // stay the same.
             b[at + 7] = '9';
         },
         [](O) { return std::string("the image exports no tkvercn1"); }},
        {"a wild word of the Version-Control Record",
         [](O o, std::string& b) { put32(b, o.at(o.places().version_record + 20), wild); },
         [](O) { return "word 5 of the Version-Control Record at " + hex(wild) + " lies outside the image's sections"; }},
        {"an empty word of the Version-Control Record that holds a text",
         [](O o, std::string& b) {
             // Word 8, at byte 32, gets the address of the build unit's text from word 5. The
             // pointer and its text are good, so only the rule that this word is empty is broken.
             put32(b, o.at(o.places().version_record + 32), get32(b, o.at(o.places().version_record + 20)));
         },
         [](O) { return std::string("word 8 of the Version-Control Record is not the image's empty text"); }},
        {"the version resource's signature",
         [](O, std::string& b) {
             // These are the bytes of the signature 0xFEEF04BD, low byte first, with which the
             // fixed file information of a version resource starts.
             const size_t at = b.find(std::string("\xBD\x04\xEF\xFE", 4));
             ASSERT_NE(at, std::string::npos);
             b[at] = 0;
         },
         [](O) { return std::string("the version resource holds no fixed file information"); }},
    };
    return table;
}

TEST(DamagedImage, EachFaultGivesItsOneLine) {
    const Original& o = zt();
    // The faults index the first messages, so an original that could not be read has to end the
    // test here.
    ASSERT_FALSE(o.image.catalog.messages.empty());
    for (const Fault& f : faults()) {
        SCOPED_TRACE(f.what);
        std::string bytes = o.bytes;
        f.damage(o, bytes);
        // Catches a patch that wrote the value already there, and a damage function that left
        // early at one of its assertions.
        ASSERT_NE(bytes, o.bytes);
        std::string problem;
        auto read = dump::read_image_bytes(bytes, "damaged.dll", problem);
        EXPECT_FALSE(read);
        // The whole text is compared, so a second line or a closing line feed would fail too.
        EXPECT_EQ(problem, "damaged.dll: error: " + f.expected(o));
    }
}

TEST(DamagedImage, ToolsExitTwoWithTheLine) {
    const Original& o = zt();
    TempDir tmp;
    // The same path is overwritten for each fault, and the expected line starts with it, since the
    // tools name the file as it was given to them.
    const fs::path copy = tmp.path() / "txc004zt.dll";
    const std::string source = (fs::path(TXC_SOURCE_DIR) / "catalogs" / "txc004zt").string();
    for (const Fault& f : faults()) {
        SCOPED_TRACE(f.what);
        std::string bytes = o.bytes;
        f.damage(o, bytes);
        write_file(copy, bytes);
        const std::string line = copy.string() + ": error: " + f.expected(o) + "\n";
        // Four ways to meet the damaged file: a plain dump, a dump into a folder, a check against
        // the source folder, and a comparison in which the image is the second operand. They must
        // all end alike.
        for (const std::string& command :
             {std::string(TXCDUMP) + " " + shell_quoted(copy.string()),
              std::string(TXCDUMP) + " " + shell_quoted(copy.string()) + " -o " +
                  shell_quoted((tmp.path() / "txc004zt").string()),
              std::string(TXCDUMP) + " --verify " + shell_quoted(copy.string()) + " " + shell_quoted(source),
              std::string(TXCDIFF) + " " + shell_quoted(source) + " " + shell_quoted(copy.string())}) {
            RunResult r = run(command, tmp.path());
            EXPECT_EQ(r.status, 2) << command;
            EXPECT_EQ(r.out, "") << command;
            EXPECT_EQ(r.err, line) << command;
        }
        // Checked after each fault, as the temporary folder is shared by the whole loop and a
        // leftover would hide which fault wrote it.
        EXPECT_FALSE(fs::exists(tmp.path() / "txc004zt")) << "nothing written from a damaged image";
    }
}

// The bytes that the catalog is made of: the group tables, the entries and
// every text with its NUL.
std::vector<bool> catalog_bytes(const Original& o) {
    // One flag for each byte of the file, indexed by file offset like the flips that are checked
    // against it.
    std::vector<bool> in(o.bytes.size());
    auto mark = [&](uint32_t rva, size_t length) {
        // Converts each byte's RVA on its own, so a range need not be assumed to map to the file
        // in one piece.
        for (size_t i = 0; i < length; ++i) in.at(o.at(rva + static_cast<uint32_t>(i))) = true;
    };
    // Groups 0 to the bound each have a row: a bound of 54 would make 55 rows, 220 bytes in each
    // of the two tables.
    const size_t rows = static_cast<size_t>(o.image.group_bound) + 1, entries = o.image.catalog.messages.size();
    mark(o.places().group_count_table, 4 * rows);
    mark(o.places().group_start_table, 4 * rows);
    mark(o.places().entries, 8 * entries);
    // A text is marked with its NUL, since a flip there changes where it ends. Empty texts are
    // left out: they share the image's one empty text, which is not marked.
    for (size_t i = 0; i < entries; ++i)
        if (!o.message(i).text.empty()) mark(o.text_rva(i), o.message(i).text.size() + 1);
    return in;
}

TEST(DamagedImage, EveryTruncationIsRefusedInOneLine) {
    const Original& o = zt();
    // Starts with the empty file and stops one byte short of the full size, which is the readable
    // original.
    for (size_t size = 0; size < o.bytes.size(); ++size) {
        std::string problem;
        auto read = dump::read_image_bytes(o.bytes.substr(0, size), "cut.dll", problem);
        // A fatal check ends the test at the first wrong size instead of repeating the failure for
        // thousands of others.
        ASSERT_FALSE(read) << "cut to " << size << " bytes";
        ASSERT_EQ(problem.rfind("cut.dll: error: ", 0), 0u) << problem;
        ASSERT_EQ(problem.find('\n'), std::string::npos) << problem;
    }
}

TEST(DamagedImage, EveryByteFlipIsRefusedOrReadAndNoneOfTheCatalogGoesUnseen) {
    const Original& o = zt();
    const std::vector<bool> catalog = catalog_bytes(o);
    size_t refused = 0, changed = 0, same = 0;
    for (size_t at = 0; at < o.bytes.size(); ++at) {
        // Inverts the whole byte, its lowest bit or its highest: 0x41 becomes 0xBE, 0x40 or 0xC1.
        // No mask is zero, so each flip is a real change.
        for (unsigned char mask : {0xFF, 0x01, 0x80}) {
            std::string bytes = o.bytes;
            bytes[at] = static_cast<char>(bytes[at] ^ mask);
            std::string problem;
            auto read = dump::read_image_bytes(std::move(bytes), "flip.dll", problem);
            if (!read) {
                // Looking backwards from position 0 can match only at the very start, so this
                // tests that the line begins with the file's name.
                ASSERT_EQ(problem.rfind("flip.dll: error: ", 0), 0u) << problem;
                ASSERT_EQ(problem.find('\n'), std::string::npos) << problem;
                ++refused;
                continue;
            }
            // The group bound is kept beside the catalog and not inside it, so it is compared
            // separately; a changed bound alone counts as a different result.
            const bool equal = dump::compare(read->catalog, o.image.catalog).equal() &&
                               read->group_bound == o.image.group_bound;
            (equal ? same : changed)++;
            // Only marked bytes must show a difference. Flips elsewhere, such as in padding, may
            // read back as the same catalog and are just counted.
            if (catalog[at]) {
                ASSERT_FALSE(equal) << "a flip of byte " << at << " with " << int(mask) << " went unseen";
            }
        }
    }
    // The three counts add up to three flips per byte. Those that read back the same all lie
    // outside the catalog, as the check above would have ended the test otherwise.
    std::printf("%zu flips: %zu refused, %zu read as another catalog, %zu outside the catalog\n", 3 * o.bytes.size(),
                refused, changed, same);
    // Both outcomes must have occurred, or the loop would have passed without testing one of them.
    EXPECT_GT(refused, 0u);
    EXPECT_GT(changed, 0u);
}

}  // namespace
}  // namespace txc::test
