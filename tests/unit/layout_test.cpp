/*
 * Checks how a catalog's texts are arranged into group tables, entries and a text pool, and how
 * those become an object file for the linker. Small sources are written to a temporary folder,
 * read and laid out; the first tests compare that layout directly. The later ones also emit it and
 * decode the bytes again with a small reader of their own, so that the emitter is held to the file
 * format and to the layout it was given.
 */
#include "builder/layout.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "builder/emit.h"
#include "tests/unit/fixture.h"

namespace txc {
namespace {

// Adds the catalog header that the reader needs, so that a test gives its groups alone. The folder
// is gone on return, but the layout is made before that. A source that does not read cleanly fails
// the test and gives an empty layout, which is why the tests assert sizes before they index.
CatalogLayout lay_out_files(const std::map<std::string, std::string>& groups) {
    std::map<std::string, std::string> files = groups;
    files["catalog.txt"] = test::good_header;
    test::SourceDir dir(files);
    Diagnostics diags;
    const SourceRead read = read_catalog(dir.path(), diags);
    EXPECT_TRUE(read.clean());
    return read.clean() ? lay_out(read.source) : CatalogLayout{};
}

// The bound is the highest group number itself, so the tables have 616 rows, 0 to 615. A group
// that does not exist has start -1 and count 0; start 0 would be the first entry.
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

// Numbers are signed 16-bit values: sorted as unsigned, -32768 would come after 32767. Group 54
// takes entries 0 to 3, so group 56 starts at 4, and the missing group 55 takes no place between
// them.
TEST(Layout, SortsBySignedNumberAndRunsFollowEachOther) {
    auto l = lay_out_files(
        {{"056.txt", "group 56\n1 x\n"}, {"054.txt", "group 54\n1 one\n-1 minus one\n32767 top\n-32768 bottom\n"}});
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
    // One more than the pool holds: the empty text is counted here but gets no bytes in the pool.
    EXPECT_EQ(l.distinct_texts, 4u);  // two names, the blank-ended one, the empty text
    // The length is given because the pool has zero bytes inside, at which a plain literal would
    // end. It is 12 + 12 + 14: two names of 11 characters and one of 13, each with its terminator.
    EXPECT_EQ(l.pool, std::string("Large Icons\0Small Icons\0Large Icons  \0", 38));
}

// --- the tables' object file ------------------------------------------------

uint32_t get(const std::string& b, size_t at, int bytes) {
    // Reads a little-endian value of up to four bytes by going from the last byte to the first: 4C
    // 01 gives 0x14C. An offset past the end throws, so a truncated object fails the test and is
    // not read beyond its bytes.
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b.at(at + i));
    return v;
}

// What a linker reads of the object: its sections, the .rdata bytes with
// their relocations, and the symbols by name.
struct ObjectFile {
    // The two positions are offsets from the start of the file, while the position in a relocation
    // is an offset within its section.
    struct Section {
        std::string name;
        uint32_t size, data_at, relocs_at, relocs, flags;
    };
    struct Reloc {
        uint32_t at;
        std::string symbol;
        uint16_t type;
    };
    // Section numbers count from 1, so 4 means the section at index 3 of the vector. For the table
    // symbols the value is the offset within that section.
    struct Symbol {
        uint32_t value;
        int16_t section;
        uint8_t storage_class;
    };
    uint16_t machine = 0;
    std::vector<Section> sections;
    std::string rdata;
    std::vector<Reloc> relocs;
    std::map<std::string, Symbol> symbols;

    explicit ObjectFile(const std::string& b) {
        machine = static_cast<uint16_t>(get(b, 0, 2));
        const uint32_t nsections = get(b, 2, 2), symtab = get(b, 8, 4), nsymbols = get(b, 12, 4);
        // The string table follows directly on the symbol records of 18 bytes each.
        const size_t strings = symtab + 18 * size_t{nsymbols};
        // A name of up to 8 bytes stands in the field itself, without a terminator when it fills
        // it. A longer one, such as _empty_text, has four zero bytes there and then its offset in
        // the string table.
        auto name_at = [&](size_t at) {
            if (get(b, at, 4) == 0) return std::string(b.c_str() + strings + get(b, at + 4, 4));
            return std::string(b.data() + at, strnlen(b.data() + at, 8));
        };
        std::vector<std::string> symbol_names;
        for (uint32_t i = 0; i < nsymbols; ++i) {
            const size_t at = symtab + 18 * size_t{i};
            symbol_names.push_back(name_at(at));
            const uint8_t aux = static_cast<uint8_t>(b.at(at + 17));
            symbols[symbol_names.back()] = {get(b, at + 8, 4), static_cast<int16_t>(get(b, at + 12, 2)),
                                            static_cast<uint8_t>(b.at(at + 16))};
            // Relocations name a symbol by its record index, and auxiliary records count in that
            // index. Without a placeholder for each, the names after the first auxiliary record
            // would be looked up too early in the list.
            for (uint8_t k = 0; k < aux; ++k) symbol_names.push_back("(aux)");
            i += aux;
        }
        for (uint32_t i = 0; i < nsections; ++i) {
            // Section headers are 40 bytes each and are taken to start right after the 20-byte
            // file header, with no optional header between.
            const size_t at = 20 + 40 * size_t{i};
            sections.push_back({name_at(at), get(b, at + 16, 4), get(b, at + 20, 4), get(b, at + 24, 4),
                                get(b, at + 32, 2), get(b, at + 36, 4)});
        }
        for (const Section& s : sections) {
            if (s.name != ".rdata") continue;
            rdata = b.substr(s.data_at, s.size);
            size_t count = s.relocs, first = 0;
            // The real count then stands in the address field of the first record and includes
            // that record, so reading starts at the second: a count of 65537 gives 65536
            // relocations.
            if (s.flags & 0x01000000) count = get(b, s.relocs_at, 4), first = 1;  // the count overflowed 16 bits
            for (size_t r = first; r < count; ++r) {
                const size_t at = s.relocs_at + 10 * r;
                relocs.push_back(
                    {get(b, at, 4), symbol_names.at(get(b, at + 4, 4)), static_cast<uint16_t>(get(b, at + 8, 2))});
            }
        }
    }
    const Section* section(const std::string& name) const {
        for (const Section& s : sections)
            if (s.name == name) return &s;
        return nullptr;
    }
};

// Hands back the layout as well, so that a test can compare the bytes with the tables they came
// from. For a source that does not read, 20 zero bytes stand in: a file header with no sections
// and no symbols, which the reader above still takes.
ObjectFile object_of(const std::map<std::string, std::string>& groups, CatalogLayout& l) {
    std::map<std::string, std::string> files = groups;
    files["catalog.txt"] = test::good_header;
    test::SourceDir dir(files);
    Diagnostics diags;
    const SourceRead read = read_catalog(dir.path(), diags);
    if (!read.clean()) diags.print();
    EXPECT_TRUE(read.clean());
    l = read.clean() ? lay_out(read.source) : CatalogLayout{};
    return ObjectFile(read.clean() ? emit_tables(read.source, l) : std::string(20, '\0'));
}

TEST(TablesObject, HoldsTheTablesWhereTheirSymbolsSayWithARelocationForEveryText) {
    CatalogLayout l;
    const ObjectFile o = object_of({{"003.txt", "group 3\n-2 Open\n5\n7 Line \"one\"\\\\\\u000A\n"},
                                    {"001.txt", "group 1\n1 Open\n2 Zeichensatz \xc3\xa4\n"}},
                                   l);
    EXPECT_EQ(o.machine, 0x14C);
    ASSERT_EQ(o.sections.size(), 4u);
    const char* names[] = {".text", ".data", ".bss", ".rdata"};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(o.sections[i].name, names[i]);
        EXPECT_EQ(o.sections[i].flags & 0x00F00000, 0x00300000u) << names[i] << " is 4-byte aligned";
        if (i < 3) {
            EXPECT_EQ(o.sections[i].size, 0u) << names[i];
        }
    }
    // The mask also covers the execute and write bits and the relocation overflow bit, so all of
    // these must be clear.
    EXPECT_EQ(o.sections[3].flags & 0xFF0000FF, 0x40000040u) << "initialised read-only data";
    EXPECT_EQ(o.rdata.size() % 4, 0u);

    const auto at = [&](const char* name) {
        auto it = o.symbols.find(name);
        EXPECT_NE(it, o.symbols.end()) << name;
        if (it == o.symbols.end()) return uint32_t{0};
        EXPECT_EQ(it->second.section, 4) << name;
        EXPECT_EQ(it->second.storage_class, 2) << name << " is external";
        return it->second.value;
    };
    const uint32_t counts = at("_group_count_table"), starts = at("_group_start_table"),
                   entries = at("_catalog_entries"), empty = at("_empty_text");
    EXPECT_EQ(counts, 0u);
    EXPECT_EQ(o.rdata.at(empty), '\0');
    // Runs to the bound inclusive. Group 2 does not exist here, so its row must hold -1 and 0; the
    // cast turns the stored 0xFFFFFFFF back into -1.
    for (int g = 0; g <= l.group_bound; ++g) {
        EXPECT_EQ(static_cast<int32_t>(get(o.rdata, counts + 4 * g, 4)), l.group_count[g]) << g;
        EXPECT_EQ(static_cast<int32_t>(get(o.rdata, starts + 4 * g, 4)), l.group_start[g]) << g;
    }

    // Each entry: group, number, and an address that the linker makes from
    // the relocation's symbol and the value in place.
    ASSERT_EQ(o.relocs.size(), l.entries.size());
    const std::pair<int, int> keys[] = {{1, 1}, {1, 2}, {3, -2}, {3, 5}, {3, 7}};
    const char* texts[] = {"Open", "Zeichensatz \xc3\xa4", "Open", "", "Line \"one\"\\\n"};
    for (size_t i = 0; i < l.entries.size(); ++i) {
        // An entry is 8 bytes: group in two, number in two, address in four. The relocation
        // therefore applies at offset 4 of the entry.
        const uint32_t e = entries + 8 * static_cast<uint32_t>(i);
        EXPECT_EQ(get(o.rdata, e, 2), static_cast<uint32_t>(keys[i].first)) << i;
        EXPECT_EQ(static_cast<int16_t>(get(o.rdata, e + 2, 2)), keys[i].second) << i;
        EXPECT_EQ(o.relocs[i].at, e + 4) << i;
        EXPECT_EQ(o.relocs[i].symbol, ".rdata") << i;
        EXPECT_EQ(o.relocs[i].type, 6) << i << ": a 32-bit address";
        // Since the relocation is against the section itself, the value in place is the text's
        // offset in .rdata, and it can be followed here without linking.
        const uint32_t text = get(o.rdata, e + 4, 4);
        ASSERT_LT(text, o.rdata.size()) << i;
        EXPECT_STREQ(o.rdata.c_str() + text, texts[i]) << i;
        if (texts[i][0] == '\0') {
            EXPECT_EQ(text, empty) << i << ": the one empty text";
        }
    }
    // Entries 0 and 2, which are 1.1 and 3.-2, both read "Open"; 16 is two entries of 8 bytes.
    EXPECT_EQ(get(o.rdata, entries + 4, 4), get(o.rdata, entries + 16 + 4, 4)) << "one text, one address";
}

TEST(TablesObject, CountsMoreThan65535RelocationsInTheFirstRecord) {
    std::string a = "group 0\n", b = "group 1\n";
    // The even numbers from -32768 to 32766 are 32768 entries; with the 2000 of group 1 that makes
    // 34768. Two groups are used because the relocation count is that of the whole section.
    for (int n = -32768; n < 32768; n += 2) a += std::to_string(n) + " a" + std::to_string(n) + "\n";
    for (int n = 0; n < 2000; ++n) b += std::to_string(n) + " b\n";
    CatalogLayout l;
    const ObjectFile o = object_of({{"000.txt", a}, {"001.txt", b}}, l);
    ASSERT_EQ(l.entries.size(), 34768u);
    // Below the limit: the count stands in the section header.
    EXPECT_EQ(o.sections.at(3).flags & 0x01000000, 0u);
    EXPECT_EQ(o.relocs.size(), 34768u);

    // Brings group 1 to 32768 entries and the total to 65536, one more than the 16-bit count in
    // the section header can express.
    for (int n = 2000; n < 32768; ++n) b += std::to_string(n) + " b\n";
    const ObjectFile big = object_of({{"000.txt", a}, {"001.txt", b}}, l);
    ASSERT_EQ(l.entries.size(), 65536u);
    const ObjectFile::Section& rdata = big.sections.at(3);
    EXPECT_NE(rdata.flags & 0x01000000, 0u);
    EXPECT_EQ(rdata.relocs, 0xFFFFu);
    ASSERT_EQ(big.relocs.size(), 65536u);
    // The last relocation must still meet the address field of entry 65535. If the extra first
    // record were taken for a relocation, or the last one dropped, this would not hold.
    EXPECT_EQ(big.relocs.back().at, big.symbols.at("_catalog_entries").value + 8 * 65535 + 4);
}

}  // namespace
}  // namespace txc
