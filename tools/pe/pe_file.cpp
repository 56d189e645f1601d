/*
 * Parses a 32-bit PE file held in memory and looks things up in it by address. PeFile::read checks
 * the headers and the section table once; the later lookups rely on those checks and do not repeat
 * them. Two paths lead from a relative address to file bytes: region, which also covers the
 * headers and serves the export, import and resource readers, and section_at, which accepts
 * sections only and serves bytes_at, section_text_at and the base relocations. Failures come back
 * as an empty optional, a null pointer or a line of text.
 */
#include "pe/pe_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace txc::pe {

namespace {

// True when `length` bytes at `offset` lie inside a buffer of `size` bytes.
bool fits(size_t size, uint64_t offset, uint64_t length) {
    // Compares by subtraction because offset + length could wrap; the first test keeps size -
    // offset from wrapping. With size 100 and offset 90, length 10 fits and 11 does not.
    return offset <= size && length <= size - offset;
}

// Unchecked little-endian reads: every caller has checked the range first.
uint16_t u16(std::string_view b, size_t at) {
    // The casts to unsigned char matter where char is signed: a byte of 0x80 or more would
    // otherwise extend its sign over the higher bits.
    return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}
uint32_t u32(std::string_view b, size_t at) {
    // The upper half is widened before the shift, because a uint16_t would be promoted to int and
    // could be shifted into its sign bit.
    return static_cast<uint32_t>(u16(b, at)) | static_cast<uint32_t>(u16(b, at + 2)) << 16;
}

std::string hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%X", v);
    return buf;
}

// A name from the file as it may stand in a one-line message: bytes other
// than printable ASCII as \xNN.
std::string shown(std::string_view name) {
    std::string out;
    for (unsigned char c : name) {
        // The backslash is escaped as well, so a name that really contains "\x41" cannot be
        // confused with an escaped byte.
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
    }
    return out;
}

// In a resource entry this bit marks a name given as text or, in the value, a subdirectory. The
// limits below bound the work that a damaged count can cause; 65536 is also as many addresses as a
// 16-bit export index can reach.
constexpr uint32_t high_bit = 0x80000000u;
constexpr size_t max_sections = 96;
constexpr size_t max_imports = 4096;
constexpr uint32_t max_exports = 65536;

}  // namespace

// Each check comes before the reads that depend on it, so the order of the steps matters. On
// failure `problem` holds the reason and no object is returned.
std::optional<PeFile> PeFile::read(std::string bytes, std::string& problem) {
    const std::string_view b = bytes;
    const size_t size = b.size();
    // 64 bytes is the least that makes the four bytes at 0x3C readable.
    if (size < 64 || b[0] != 'M' || b[1] != 'Z') {
        problem = "no DOS header: the file does not start with \"MZ\"";
        return std::nullopt;
    }
    const uint32_t nt = u32(b, 0x3C);
    // 24 bytes are the 4-byte signature and the 20-byte file header, which is read below without
    // another check.
    if (!fits(size, nt, 24)) {
        problem = "the NT headers at offset " + hex(nt) + " lie beyond the end of the file";
        return std::nullopt;
    }
    // The length is given explicitly because the text contains NULs, at which a plain literal
    // would end.
    if (b.substr(nt, 4) != std::string_view("PE\0\0", 4)) {
        problem = "no PE signature at offset " + hex(nt);
        return std::nullopt;
    }
    // `bytes` is moved from here, so `b` must not be used any more; `fb` views the object's own
    // copy.
    PeFile f(std::move(bytes));
    const std::string_view fb = f.bytes_;
    const size_t header = nt + 4;
    f.machine_ = u16(fb, header);
    const uint16_t section_count = u16(fb, header + 2);
    const uint16_t optional_size = u16(fb, header + 16);
    f.characteristics_ = u16(fb, header + 18);

    const size_t opt = header + 20;
    // The fixed part of a PE32 optional header takes 96 bytes, up to and including the directory
    // count at 92. This check covers every fixed field read below.
    if (optional_size < 96 || !fits(size, opt, optional_size)) {
        problem = "the optional header is truncated";
        return std::nullopt;
    }
    const uint16_t magic = u16(fb, opt);
    if (magic != pe32_magic) {
        problem = "not a PE32 file: the optional header's magic is " + hex(magic);
        return std::nullopt;
    }
    f.entry_point_ = u32(fb, opt + 16);
    f.image_base_ = u32(fb, opt + 28);
    f.size_of_image_ = u32(fb, opt + 56);
    f.size_of_headers_ = u32(fb, opt + 60);
    f.checksum_offset_ = opt + 64;
    f.checksum_ = u32(fb, opt + 64);
    const uint32_t directory_count = u32(fb, opt + 92);
    // Testing for more than 16 first keeps 8 * directory_count from wrapping. An optional header
    // of 224 bytes has room for exactly 16, as 96 + 128 = 224.
    if (directory_count > 16 || 96 + 8 * directory_count > optional_size) {
        problem = "the optional header claims " + std::to_string(directory_count) +
                  " data directories, more than it has room for";
        return std::nullopt;
    }
    for (uint32_t i = 0; i < directory_count; ++i)
        f.directories_.push_back({u32(fb, opt + 96 + 8 * i), u32(fb, opt + 100 + 8 * i)});
    // region hands out header bytes with no further check, so the claimed header size must not
    // exceed the file.
    if (f.size_of_headers_ > size) {
        problem = "the headers claim " + std::to_string(f.size_of_headers_) + " bytes, more than the file holds";
        return std::nullopt;
    }

    // The section table starts after the optional header's declared size, not after the last
    // directory.
    const size_t table = opt + optional_size;
    if (section_count > max_sections) {
        problem = "the file header claims " + std::to_string(section_count) + " sections";
        return std::nullopt;
    }
    if (!fits(size, table, 40ull * section_count)) {
        problem = "the section table runs past the end of the file";
        return std::nullopt;
    }
    for (size_t i = 0; i < section_count; ++i) {
        const size_t at = table + 40 * i;
        Section s;
        // A name that fills all 8 bytes has no NUL; find then gives npos and substr keeps the
        // whole field.
        s.name = std::string(fb.substr(at, 8).substr(0, fb.substr(at, 8).find('\0')));
        s.virtual_size = u32(fb, at + 8);
        s.virtual_address = u32(fb, at + 12);
        s.raw_size = u32(fb, at + 16);
        s.raw_offset = u32(fb, at + 20);
        s.characteristics = u32(fb, at + 36);
        // A section without file data may carry any raw offset. Its loaded_size is 0, so no lookup
        // ever uses that offset.
        if (s.raw_size && !fits(size, s.raw_offset, s.raw_size)) {
            problem = "the data of section \"" + shown(s.name) + "\" runs past the end of the file";
            return std::nullopt;
        }
        f.sections_.push_back(std::move(s));
    }
    return f;
}

// The first section of that name wins, and null means there is none. The pointer refers to this
// object's own list.
const Section* PeFile::section(std::string_view name) const {
    for (const Section& s : sections_)
        if (s.name == name) return &s;
    return nullptr;
}

DataDirectory PeFile::directory(Directory which) const {
    const auto i = static_cast<unsigned>(which);
    // A directory past the file's count reads as an empty entry, the same as one that is present
    // but unused.
    return i < directories_.size() ? directories_[i] : DataDirectory{};
}

namespace {

// The bytes of a section that the loader maps from the file.
uint32_t loaded_size(const Section& s) {
    // Raw sizes are usually rounded up, so bytes past the virtual size are padding: raw 0x400 with
    // virtual 0x3A0 gives 0x3A0. With raw 0x200 and virtual 0x1000 only 0x200 bytes come from the
    // file. A virtual size of 0 falls back to the raw size.
    return s.virtual_size ? std::min(s.raw_size, s.virtual_size) : s.raw_size;
}

}  // namespace

std::optional<PeFile::Region> PeFile::region(uint32_t rva) const {
    // Headers are mapped at the image's start, so there the address equals the file offset.
    if (rva < size_of_headers_) return Region{rva, size_of_headers_ - rva};
    for (const Section& s : sections_) {
        if (rva < s.virtual_address) continue;
        const uint32_t inside = rva - s.virtual_address;
        // `available` counts the bytes from here to the end of the section's file data. For a
        // section at 0x1000 with raw offset 0x400 and 0x200 bytes loaded, address 0x1010 gives
        // offset 0x410 and 0x1F0 available.
        if (inside < loaded_size(s)) return Region{s.raw_offset + static_cast<size_t>(inside), loaded_size(s) - inside};
    }
    return std::nullopt;
}

// The whole length must lie in one region. Even a length of 0 needs an address that the file
// backs.
std::optional<size_t> PeFile::rva_to_offset(uint32_t rva, size_t length) const {
    auto r = region(rva);
    if (r && length <= r->available) return r->offset;
    return std::nullopt;
}

// The reverse lookup searches sections only, so an offset in the headers or in a section's padding
// gives nothing.
std::optional<uint32_t> PeFile::offset_to_rva(size_t offset, size_t length) const {
    for (const Section& s : sections_) {
        if (offset < s.raw_offset) continue;
        const uint64_t inside = offset - s.raw_offset;
        if (inside < loaded_size(s) && fits(loaded_size(s), inside, length))
            return static_cast<uint32_t>(s.virtual_address + inside);
    }
    return std::nullopt;
}

std::optional<std::string> PeFile::text_at(uint32_t rva, size_t limit) const {
    auto r = region(rva);
    if (!r) return std::nullopt;
    // One byte more than `limit` leaves room for the NUL, so a text of exactly `limit` characters
    // is accepted.
    const std::string_view room = std::string_view(bytes_).substr(r->offset, std::min(r->available, limit + 1));
    const size_t end = room.find('\0');
    if (end == std::string_view::npos) return std::nullopt;
    return std::string(room.substr(0, end));
}

// Unlike region, this never accepts an address that only the headers cover. A range that runs on
// into the next section is refused too.
const Section* PeFile::section_at(uint32_t rva, size_t length) const {
    for (const Section& s : sections_) {
        if (rva < s.virtual_address) continue;
        const uint64_t inside = rva - s.virtual_address;
        if (inside < loaded_size(s) && fits(loaded_size(s), inside, length)) return &s;
    }
    return nullptr;
}

// The result is a view into this object's bytes, not a copy, and must not outlive them.
std::optional<std::string_view> PeFile::bytes_at(uint32_t rva, size_t length) const {
    const Section* s = section_at(rva, length);
    if (!s) return std::nullopt;
    return std::string_view(bytes_).substr(s->raw_offset + static_cast<size_t>(rva - s->virtual_address), length);
}

std::optional<uint32_t> PeFile::u32_at(uint32_t rva) const {
    auto b = bytes_at(rva, 4);
    if (!b) return std::nullopt;
    return u32(*b, 0);
}

// Has no length limit of its own: the text may run to the end of the section's file data, but its
// NUL must come before that. The result is a view, where text_at returns a copy.
std::optional<std::string_view> PeFile::section_text_at(uint32_t rva) const {
    const Section* s = section_at(rva);
    if (!s) return std::nullopt;
    const uint32_t inside = rva - s->virtual_address;
    const std::string_view room =
        std::string_view(bytes_).substr(s->raw_offset + static_cast<size_t>(inside), loaded_size(*s) - inside);
    const size_t end = room.find('\0');
    if (end == std::string_view::npos) return std::nullopt;
    return room.substr(0, end);
}

// Only subtracts the image base: with base 0x10000000, 0x10001010 becomes 0x1010. The result may
// still lie past the image, which a later lookup has to find out.
std::optional<uint32_t> PeFile::va_to_rva(uint32_t va) const {
    if (va < image_base_) return std::nullopt;
    return va - image_base_;
}

// Fills `places` with the address of each 32-bit value that the loader adjusts. A file without
// relocations gives success and an empty list; after a failure the list may be partly filled.
std::string PeFile::base_relocations(std::vector<uint32_t>& places) const {
    places.clear();
    const DataDirectory d = directory(Directory::base_relocations);
    if (d.rva == 0 || d.size == 0) return {};
    auto table = bytes_at(d.rva, d.size);
    if (!table)
        return "the base relocations at " + hex(d.rva) + " (" + std::to_string(d.size) +
               " bytes) lie outside the file's data";
    // Blocks of one 4 KiB page each: the page's address, the block's size,
    // then 16-bit entries of a type (high 4 bits) and an offset in the page.
    for (size_t at = 0; at < table->size();) {
        if (table->size() - at < 8) return "the base relocations end inside a block header";
        const uint32_t page = u32(*table, at), size = u32(*table, at + 4);
        // A size below 8 would not cover the block's own header, and 0 would keep the loop in
        // place forever. An odd size would split an entry.
        if (size < 8 || size % 2 || size > table->size() - at)
            return "the base relocation block at " + hex(static_cast<uint32_t>(d.rva + at)) + " has size " +
                   std::to_string(size);
        for (size_t e = at + 8; e < at + size; e += 2) {
            const uint16_t entry = u16(*table, e);
            const unsigned type = entry >> 12;
            if (type == 0) continue;  // padding to a 32-bit boundary
            if (type != 3)
                return "a base relocation of type " + std::to_string(type) + " at " +
                       hex(static_cast<uint32_t>(d.rva + e)) + ": a PE32 image has only 32-bit ones";
            // Keeps the addition below from wrapping for the largest page offset, 0xFFF.
            if (page > UINT32_MAX - 0xFFF) return "a base relocation block names page " + hex(page);
            // On page 0x2000, entry 0x3010 has type 3 and offset 0x010, so the place is 0x2010.
            places.push_back(page + (entry & 0xFFF));
        }
        at += size;
    }
    // Blocks need not come in page order, so the sorting is done here; duplicates stay.
    std::sort(places.begin(), places.end());
    return {};
}

// Lists the exports that have names, in the order of the file's name table. After a failure
// `table` may be partly filled.
std::string PeFile::exports(ExportTable& table) const {
    table = ExportTable{};
    const DataDirectory d = directory(Directory::exports);
    if (d.rva == 0) return "the file has no export directory";
    auto dir = rva_to_offset(d.rva, 40);
    if (!dir) return "the export directory at " + hex(d.rva) + " lies outside the file's data";
    const std::string_view b = bytes_;
    const uint32_t name_rva = u32(b, *dir + 12);
    table.ordinal_base = u32(b, *dir + 16);
    table.address_count = u32(b, *dir + 20);
    const uint32_t name_count = u32(b, *dir + 24);
    const uint32_t addresses = u32(b, *dir + 28), names = u32(b, *dir + 32), ordinals = u32(b, *dir + 36);
    auto library = text_at(name_rva);
    if (!library) return "the export directory's library name lies outside the file's data";
    table.library_name = *library;
    if (table.address_count > max_exports || name_count > max_exports)
        return "the export directory claims " + std::to_string(table.address_count) + " addresses and " +
               std::to_string(name_count) + " names";
    // A library that exports by ordinal alone is valid: address_count is set and `named` stays
    // empty.
    if (name_count == 0) return {};
    auto address_at = rva_to_offset(addresses, 4ull * table.address_count);
    auto name_at = rva_to_offset(names, 4ull * name_count);
    auto ordinal_at = rva_to_offset(ordinals, 2ull * name_count);
    if (!address_at || !name_at || !ordinal_at) return "the export directory's tables lie outside the file's data";
    for (uint32_t i = 0; i < name_count; ++i) {
        auto name = text_at(u32(b, *name_at + 4 * i));
        if (!name) return "the name of export " + std::to_string(i) + " lies outside the file's data";
        const uint16_t index = u16(b, *ordinal_at + 2 * i);
        // The stored value is an index from 0 into the address table; the ordinal adds the base,
        // so base 1 and index 0 give ordinal 1. This check keeps the address read below in range.
        if (index >= table.address_count)
            return "export \"" + shown(*name) + "\" has an ordinal beyond the address table";
        table.named.push_back({*name, table.ordinal_base + index, u32(b, *address_at + 4 * index)});
    }
    return {};
}

std::string PeFile::imports(std::vector<std::string>& libraries) const {
    libraries.clear();
    const DataDirectory d = directory(Directory::imports);
    if (d.rva == 0) return {};
    for (size_t i = 0;; ++i) {
        const uint64_t rva = d.rva + 20ull * i;
        // The list ends only at an all-zero entry, and the directory's size is not consulted, so
        // the limit stops a list that lacks its end. The address is computed in 64 bits so that it
        // can be compared before it is narrowed.
        if (i == max_imports || rva > UINT32_MAX) return "the import directory has no end";
        auto at = rva_to_offset(static_cast<uint32_t>(rva), 20);
        if (!at) return "the import directory runs outside the file's data";
        const std::string_view entry = std::string_view(bytes_).substr(*at, 20);
        if (entry.find_first_not_of('\0') == std::string_view::npos) return {};
        auto name = text_at(u32(bytes_, *at + 12));
        if (!name) return "the name of imported library " + std::to_string(i) + " lies outside the file's data";
        libraries.push_back(*name);
    }
}

// Walks exactly three levels, type, id and language, so tables that point back at each other
// cannot trap it. `data` stays empty on failure.
std::string PeFile::resource(uint32_t type, uint32_t id, uint32_t language, std::string& data) const {
    data.clear();
    const DataDirectory d = directory(Directory::resources);
    if (d.rva == 0) return "the file has no resources";
    const std::string_view b = bytes_;
    // Offsets inside the tree count from the directory's start; each level
    // names its child by numeric id, with the high bit set on a subdirectory.
    auto at_tree = [&](uint64_t inside, uint64_t length) -> std::optional<size_t> {
        if (d.rva + inside > UINT32_MAX) return std::nullopt;
        return rva_to_offset(static_cast<uint32_t>(d.rva + inside), length);
    };
    auto child = [&](uint32_t table, uint32_t want, bool subdirectory, uint32_t& found) -> std::string {
        auto at = at_tree(table, 16);
        if (!at) return "a resource table lies outside the file's data";
        // The header counts entries with text names and entries with numeric ids separately. Both
        // kinds share one array, so the sum is needed to cover it; the loop skips the text ones by
        // their high bit.
        const uint32_t count = static_cast<uint32_t>(u16(b, *at + 12)) + u16(b, *at + 14);
        auto entries = at_tree(table + 16ull, 8ull * count);
        if (!entries) return "a resource table runs outside the file's data";
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t name = u32(b, *entries + 8 * i), value = u32(b, *entries + 8 * i + 4);
            if ((name & high_bit) || name != want) continue;
            // The first two levels must lead to a table and the last to data; anything else would
            // have its bytes read as the wrong structure.
            if (static_cast<bool>(value & high_bit) != subdirectory)
                return std::string("the entry is ") + (subdirectory ? "data, not a table" : "a table, not data");
            found = value & ~high_bit;
            return {};
        }
        return "not present";
    };
    uint32_t ids = 0, languages = 0, leaf = 0;
    std::string problem = child(0, type, true, ids);
    if (problem.empty()) problem = child(ids, id, true, languages);
    if (problem.empty()) problem = child(languages, language, false, leaf);
    const std::string what = "resource " + std::to_string(type) + "/" + std::to_string(id) + "/" +
                             std::to_string(language);
    if (!problem.empty()) return what + ": " + problem;
    auto entry = at_tree(leaf, 16);
    if (!entry) return "a resource data entry lies outside the file's data";
    // Unlike the offsets inside the tree, the data's address is relative to the image base, so it
    // goes through rva_to_offset directly.
    const uint32_t data_rva = u32(b, *entry), data_size = u32(b, *entry + 4);
    auto at = rva_to_offset(data_rva, data_size);
    if (!at) return what + ": its data lies outside the file's data";
    data = bytes_.substr(*at, data_size);
    return {};
}

// Sums the file as 16-bit little-endian words and adds its length. The four checksum bytes count
// as zero, so the result does not depend on the value stored there.
uint32_t compute_checksum(std::string_view bytes, size_t checksum_offset) {
    auto byte = [&](size_t i) -> uint32_t {
        // An index past the end also reads as zero, which completes the last word of a file of odd
        // length.
        if (i >= bytes.size() || (i >= checksum_offset && i < checksum_offset + 4)) return 0;
        return static_cast<unsigned char>(bytes[i]);
    };
    uint32_t sum = 0;
    for (size_t i = 0; i < bytes.size(); i += 2) {
        sum += byte(i) | byte(i + 1) << 8;
        // Folds the carry back in after each word, so the sum stays within 16 bits: 0xFFFF +
        // 0x0002 = 0x10001 becomes 0x0002.
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return sum + static_cast<uint32_t>(bytes.size());
}

}  // namespace txc::pe
