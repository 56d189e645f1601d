#include "builder/emit.h"

#include <cstdint>
#include <cstdio>
#include <iterator>

namespace txc {

namespace {

// A C++ string literal holding exactly `bytes`. Printable ASCII and UTF-8
// sequences stand as they are; control bytes become three-digit octal escapes,
// which no following digit can extend.
std::string literal(std::string_view bytes) {
    std::string out = "\"";
    for (unsigned char c : bytes) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

void put16(std::string& out, uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8 & 0xFF);
}

void put32(std::string& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// --- the object file --------------------------------------------------------
//
// An i386 COFF object, as the cross compiler writes one for data alone: the
// file header, four section headers (.text, .data and .bss empty, .rdata
// holding the tables), the .rdata bytes, its relocations, the symbols and the
// string table of the names longer than eight bytes. No time stamp, so that
// the same tables always give the same file.

constexpr uint16_t machine_i386 = 0x14C;
constexpr uint16_t file_flags = 0x0104;          // 32-bit machine, no line numbers
constexpr uint16_t rel_dir32 = 6;                // a 32-bit address, its addend in place
constexpr uint32_t reloc_overflow = 0x01000000;  // the count is in the first record
constexpr uint8_t class_external = 2, class_static = 3;
constexpr size_t file_header_size = 20, section_header_size = 40, reloc_size = 10;

struct Section {
    const char* name;
    uint32_t flags;  // contents, access and a 4-byte alignment, as the compiler sets them
};
constexpr Section sections[] = {{".text", 0x60300020},
                                {".data", 0xC0300040},
                                {".bss", 0xC0300080},
                                {".rdata", 0x40300040}};
constexpr int16_t rdata_number = 4;  // 1-based, as symbols count sections

struct Symbol {
    std::string name;
    uint32_t value;
    int16_t section;
    uint8_t storage_class;
};

// A symbol's name: in place when it fits in eight bytes, else in the string
// table. (The section names all fit.)
void put_name(std::string& out, std::string& strings, const std::string& name) {
    if (name.size() <= 8) {
        out += name;
        out.append(8 - name.size(), '\0');
    } else {
        put32(out, 0);
        put32(out, static_cast<uint32_t>(4 + strings.size()));
        strings += name;
        strings += '\0';
    }
}

}  // namespace

// The tables as the object file that the image links, laid out as the image
// has always held them (catalog/tables.h declares them): one 4-aligned
// .rdata section with the count rows, the start rows, the entries, the text
// pool with a closing NUL of its own, and the empty text, back to back, the
// section padded with zeros to a multiple of four bytes. Every
// entry's text address gets a relocation against .rdata, so that the image
// keeps a base relocation for each.
std::string emit_tables(const CatalogSource&, const CatalogLayout& layout) {
    const uint32_t rows = static_cast<uint32_t>(layout.group_count.size()) * 4;
    const uint32_t count_at = 0, start_at = rows, entries_at = 2 * rows;
    const uint32_t pool_at = entries_at + static_cast<uint32_t>(layout.entries.size()) * 8;
    const uint32_t empty_at = pool_at + static_cast<uint32_t>(layout.pool.size()) + 1;
    const uint32_t data_size = (empty_at + 1 + 3) & ~3u;  // padded to the alignment, as the assembler does

    std::string data;
    data.reserve(data_size);
    for (int32_t v : layout.group_count) put32(data, static_cast<uint32_t>(v));
    for (int32_t v : layout.group_start) put32(data, static_cast<uint32_t>(v));
    for (const LaidOutEntry& e : layout.entries) {
        put16(data, static_cast<uint16_t>(e.group));
        put16(data, static_cast<uint16_t>(e.number));
        put32(data, e.text == LaidOutEntry::empty ? empty_at : pool_at + e.text);
    }
    data += layout.pool;
    data += '\0';  // the pool's own closing NUL
    data += '\0';  // the empty text
    data.resize(data_size, '\0');

    const std::vector<Symbol> symbols = {
        {"text_pool", pool_at, rdata_number, class_static},
        {"_group_count_table", count_at, rdata_number, class_external},
        {"_group_start_table", start_at, rdata_number, class_external},
        {"_catalog_entries", entries_at, rdata_number, class_external},
        {"_empty_text", empty_at, rdata_number, class_external},
    };
    // Each section's own symbol with its auxiliary record comes first: two
    // slots each, .rdata's at index 6.
    const uint32_t rdata_symbol = 2 * (rdata_number - 1);
    const size_t section_count = std::size(sections);

    const size_t entries = layout.entries.size();
    const bool overflow = entries > 0xFFFF;
    const size_t relocs = entries + (overflow ? 1 : 0);
    const uint32_t data_at = static_cast<uint32_t>(file_header_size + section_count * section_header_size);
    const uint32_t relocs_at = data_at + data_size;
    const uint32_t symbols_at = relocs_at + static_cast<uint32_t>(relocs * reloc_size);

    std::string out;
    out.reserve(symbols_at + 512);
    put16(out, machine_i386);
    put16(out, static_cast<uint16_t>(section_count));
    put32(out, 0);  // time stamp
    put32(out, symbols_at);
    put32(out, static_cast<uint32_t>(2 * section_count + symbols.size()));
    put16(out, 0);  // no optional header
    put16(out, file_flags);

    std::string strings;
    for (size_t i = 0; i < section_count; ++i) {
        const bool rdata = static_cast<int16_t>(i + 1) == rdata_number;
        put_name(out, strings, sections[i].name);
        put32(out, 0);  // virtual size
        put32(out, 0);  // virtual address
        put32(out, rdata ? data_size : 0);
        put32(out, rdata ? data_at : 0);
        put32(out, rdata && relocs ? relocs_at : 0);
        put32(out, 0);  // line numbers
        put16(out, rdata ? static_cast<uint16_t>(overflow ? 0xFFFF : entries) : 0);
        put16(out, 0);
        put32(out, sections[i].flags | (rdata && overflow ? reloc_overflow : 0));
    }
    out += data;

    if (overflow) {
        put32(out, static_cast<uint32_t>(relocs));
        put32(out, 0);
        put16(out, 0);
    }
    for (size_t i = 0; i < entries; ++i) {
        put32(out, entries_at + static_cast<uint32_t>(i) * 8 + 4);
        put32(out, rdata_symbol);
        put16(out, rel_dir32);
    }

    for (size_t i = 0; i < section_count; ++i) {
        const bool rdata = static_cast<int16_t>(i + 1) == rdata_number;
        put_name(out, strings, sections[i].name);
        put32(out, 0);
        put16(out, static_cast<uint16_t>(i + 1));
        put16(out, 0);
        out += static_cast<char>(class_static);
        out += static_cast<char>(1);
        // The auxiliary record: length, relocations, line numbers, check sum,
        // number, selection, three unused bytes.
        put32(out, rdata ? data_size : 0);
        put16(out, rdata ? static_cast<uint16_t>(overflow ? 0xFFFF : entries) : 0);
        out.append(12, '\0');
    }
    for (const Symbol& s : symbols) {
        put_name(out, strings, s.name);
        put32(out, s.value);
        put16(out, static_cast<uint16_t>(s.section));
        put16(out, 0);
        out += static_cast<char>(s.storage_class);
        out += '\0';
    }
    put32(out, static_cast<uint32_t>(4 + strings.size()));
    out += strings;
    return out;
}

std::string emit_config(const CatalogSource& source, const CatalogLayout& layout) {
    const Stamps& s = source.stamps;
    char tag[16];
    std::snprintf(tag, sizeof tag, "0x%08Xu", source.tag);
    std::string out;
    out += "// Per-deliverable constants of " + source.name + ", generated by txcbuild.\n";
    out += "#pragma once\n\n";
    out += "#define TXC_CATALOG_NAME " + literal(source.name) + "\n";
    out += "#define TXC_CATALOG_TAG " + std::string(tag) + "\n";
    out += "#define TXC_GROUP_BOUND " + std::to_string(layout.group_bound) + "\n";
    out += "#define TXC_BUILD_DATE " + literal(s.build_date) + "\n";
    out += "#define TXC_BUILD_TIME " + std::to_string(s.build_time) + "u\n";
    out += "#define TXC_BUILD_UNIT " + literal(s.build_unit) + "\n";
    out += "#define TXC_AREA_PATH " + literal(s.area_path) + "\n";
    return out;
}

std::string emit_dump(const CatalogSource& source, const CatalogLayout& layout) {
    // One line a message in table order: group, number, text in hex ("-" when
    // empty), then the text's index among the distinct texts, so that a test
    // can tell which entries must share one address.
    std::string out = "# " + source.name + " " + std::to_string(layout.group_bound) + "\n";
    static const char hex[] = "0123456789abcdef";
    for (const LaidOutEntry& e : layout.entries) {
        out += std::to_string(e.group) + " " + std::to_string(e.number) + " ";
        if (e.text == LaidOutEntry::empty) {
            out += "- -";
        } else {
            for (size_t i = e.text; layout.pool[i] != '\0'; ++i) {
                unsigned char c = static_cast<unsigned char>(layout.pool[i]);
                out += hex[c >> 4];
                out += hex[c & 15];
            }
            out += " " + std::to_string(e.text);
        }
        out += "\n";
    }
    return out;
}

}  // namespace txc
