/*
 * Recovers a catalog from a 32-bit x86 PE image by following addresses from one fixed place. The
 * record in .data leads to the catalog list, the descriptor and the lookup routine, and that
 * routine's code yields the group bound and the addresses of the tables. The steps depend on their
 * order: read_record finds the lookup routine and read_version_record the shared empty text, and
 * read_tables needs both. Reader checks each access against the image's sections. The first
 * problem is thrown as Damage and becomes one error line in read_image_bytes.
 */
#include "dump/image_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "image/interface.h"
#include "pe/pe_file.h"

namespace txc::dump {

namespace {

using namespace txc::image_interface;

// The record's marker as its field holds it, NUL-filled.
constexpr char marker_field[record_marker_width] = TXC_RECORD_MARKER;
// The explicit width keeps the NUL filling in the comparison; a view made from the pointer alone
// would end at the first NUL.
constexpr std::string_view record_marker{marker_field, record_marker_width};
constexpr uint32_t version_resource_type = 16, version_resource_id = 1, version_resource_language = 0x409;

constexpr uint32_t scn_code = 0x20, scn_execute = 0x20000000;

std::string hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%X", v);
    return buf;
}

// Low byte first: 34 12 reads as 0x1234. The casts stop a byte of 0x80 or more from being
// sign-extended over the other half. Nothing here checks the range, so the caller must have made
// sure of two bytes at `at`, or four for le32.
uint16_t le16(std::string_view b, size_t at) {
    return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}
uint32_t le32(std::string_view b, size_t at) {
    return static_cast<uint32_t>(le16(b, at)) | static_cast<uint32_t>(le16(b, at + 2)) << 16;
}

// What ends a read: the one line of the first problem.
struct Damage {
    std::string what;
};

// noreturn lets a function with a result, such as group_bound, end in a call to fail.
[[noreturn]] void fail(std::string what) {
    throw Damage{std::move(what)};
}

// Holds a reference to the file, which must outlive it. Its checks end in fail, so a caller can
// use a returned value without testing it.
class Reader {
public:
    explicit Reader(const pe::PeFile& file) : f_(file) {
        std::string problem = f_.base_relocations(relocated_);
        if (!problem.empty()) fail(problem);
        image_base_ = f_.image_base();
    }

    // `length` bytes at `rva`, all inside one section.
    std::string_view bytes(uint32_t rva, uint64_t length, const std::string& what) const {
        // The length is 64-bit because callers multiply counts from the image by entry sizes; it
        // is tested before the cast, which could cut it short where size_t has 32 bits.
        auto b = length <= UINT32_MAX ? f_.bytes_at(rva, static_cast<size_t>(length)) : std::nullopt;
        if (!b)
            fail(what + " (" + std::to_string(length) + " bytes at " + hex(image_base_ + rva) +
                 ") lies outside the image's sections");
        return *b;
    }
    uint32_t u32(uint32_t rva, const std::string& what) const { return le32(bytes(rva, 4, what), 0); }

    // The binary search here and the lower_bound in operands both need relocated_ in ascending
    // order.
    bool is_relocated(uint32_t rva) const { return std::binary_search(relocated_.begin(), relocated_.end(), rva); }

    // The address held at `rva`, as an RVA: the place must be one that the
    // base relocations adjust, and the address must lie in a section.
    uint32_t pointer(uint32_t rva, const std::string& what) const {
        const uint32_t va = u32(rva, "the address of " + what);
        // The loader adjusts the absolute addresses listed in the base relocations when the image
        // is moved, so a word that is not listed is not accepted as an address. With an image base
        // of 0x400000, a listed word 0x403010 gives the RVA 0x3010.
        if (!is_relocated(rva))
            fail("the address of " + what + " at " + hex(image_base_ + rva) + " is not adjusted by the base relocations");
        auto target = f_.va_to_rva(va);
        if (!target || !f_.section_at(*target)) fail(what + " at " + hex(va) + " lies outside the image's sections");
        return *target;
    }

    // The NUL-terminated text at `rva`, inside its section.
    std::string_view text(uint32_t rva, const std::string& what) const {
        auto t = f_.section_text_at(rva);
        if (!t) fail(what + " at " + hex(image_base_ + rva) + " has no NUL before the end of its section");
        return *t;
    }

    // A fixed-width field that must hold a NUL.
    std::string field(std::string_view b, size_t at, size_t width, const std::string& what) const {
        const std::string_view f = b.substr(at, width);
        const size_t end = f.find('\0');
        // Text as long as the field is refused, since it leaves no room for the NUL. Bytes after
        // the first NUL are ignored.
        if (end == std::string_view::npos) fail(what + " fills its " + std::to_string(width) + " bytes without a NUL");
        return std::string(f.substr(0, end));
    }

    // Code at `rva`: inside an executable section.
    void code(uint32_t rva, const std::string& what) const {
        const pe::Section* s = f_.section_at(rva);
        if (!s || !(s->characteristics & (scn_code | scn_execute)))
            fail(what + " at " + hex(image_base_ + rva) + " does not lie in a code section");
    }

    // The places of the absolute addresses inside a routine, from its start:
    // the first `count`, each within `reach` bytes.
    std::vector<uint32_t> operands(uint32_t start, size_t count, uint32_t reach, const std::string& what) const {
        // 32-bit x86 code holds the address of a global as an absolute operand, and the
        // relocations list where, so the operands are found without disassembling. With
        // relocations at start + 2 and start + 9, a count of 1 gives start + 2. The result holds
        // the places of the operands, not the addresses in them; callers pass a place to
        // pointer().
        std::vector<uint32_t> out;
        const pe::Section* s = f_.section_at(start);
        // The search begins at or after `start`, so *it - start cannot wrap. The section test
        // wants all four bytes of the operand in the routine's own section.
        for (auto it = std::lower_bound(relocated_.begin(), relocated_.end(), start);
             it != relocated_.end() && out.size() < count && *it - start < reach && f_.section_at(*it, 4) == s; ++it)
            out.push_back(*it);
        if (out.size() < count)
            fail(what + " at " + hex(image_base_ + start) + " does not use the " + std::to_string(count) +
                 " addresses it needs");
        return out;
    }

    uint32_t va(uint32_t rva) const { return image_base_ + rva; }

private:
    const pe::PeFile& f_;
    std::vector<uint32_t> relocated_;
    uint32_t image_base_ = 0;
};

// The header's texts are printable ASCII, as a catalog source requires.
const std::string& printable(const std::string& text, const std::string& what) {
    // An empty text fails too, and so do bytes from 0x80 up, whether char is signed or not. The
    // result is the argument itself: given a temporary, it must be copied within the same
    // statement, as the callers do.
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; }))
        fail(what + " is not a text of printable ASCII");
    return text;
}

std::string label(int group, int number) {
    return std::to_string(group) + "." + std::to_string(number);
}

// The record, the catalog list and the descriptor: name and tag, the
// record's build date, and the lookup routine.
void read_record(const pe::PeFile& file, const Reader& r, ImageCatalog& out) {
    const pe::Section* data = file.section(".data");
    if (!data) fail("the image has no .data section, where its Image Information Record lies");
    ImagePlaces& at = out.places;
    at.record = data->virtual_address + record_offset_in_data;
    const std::string_view rec = r.bytes(at.record, record_size, "the Image Information Record");
    // Marker and magic are checked before any address in the record is followed, so an image of
    // another kind is reported as such.
    if (rec.substr(record_marker_offset, record_marker_width) != record_marker)
        fail("no Image Information Record at " + hex(r.va(at.record)) + ": its marker is not \"" TXC_RECORD_MARKER "\"");
    if (le32(rec, record_magic_offset) != record_magic)
        fail("the Image Information Record's magic is " + hex(le32(rec, record_magic_offset)) + ", not " +
             hex(record_magic));
    out.catalog.stamps.build_date =
        printable(r.field(rec, record_build_date_offset, record_build_date_width, "the record's build date"),
                  "the record's build date");
    const uint32_t copyright = r.pointer(at.record + record_copyright_offset, "the record's copyright text");
    // The text is not kept; the call checks that it ends within its section.
    r.text(copyright, "the record's copyright text");

    at.catalog_list = r.pointer(at.record + record_catalog_list_offset, "the catalog list");
    at.descriptor = r.pointer(at.catalog_list, "the catalog list's first descriptor");
    // A zero word ends the list, so with exactly one catalog it comes right after the first
    // descriptor.
    if (r.u32(at.catalog_list + 4, "the catalog list's end") != 0)
        fail("the catalog list at " + hex(r.va(at.catalog_list)) + " holds more than one catalog");

    const std::string_view d = r.bytes(at.descriptor, descriptor_size, "the Catalog Descriptor");
    struct Fixed {
        size_t offset;
        uint32_t value;
    };
    static const Fixed fixed[] = {{4, text_length_limit},   {8, text_length_limit},   {28, descriptor_fixed28},
                                  {32, descriptor_fixed32}, {40, descriptor_fixed40}, {44, descriptor_fixed44}};
    // The first four bytes are two 16-bit fields, tested one by one; the table covers the 32-bit
    // ones. One message serves for them all.
    bool fixed_ok = le16(d, 0) == static_cast<uint16_t>(descriptor_fixed0) &&
                    le16(d, 2) == static_cast<uint16_t>(descriptor_fixed2);
    for (const Fixed& x : fixed) fixed_ok = fixed_ok && le32(d, x.offset) == x.value;
    if (!fixed_ok) fail("the Catalog Descriptor at " + hex(r.va(at.descriptor)) + " has wrong fixed fields");
    out.catalog.name =
        printable(r.field(d, descriptor_name_offset, descriptor_name_width, "the descriptor's catalog name"),
                  "the descriptor's catalog name");
    out.catalog.tag = le32(d, descriptor_tag_offset);
    at.lookup = r.pointer(at.descriptor + descriptor_lookup_offset, "the descriptor's lookup routine");
    r.code(at.lookup, "the descriptor's lookup routine");
}

// The group bound: the immediate of the lookup routine's first compare of a
// register with a constant (cmp r32, imm32 or imm8), before its first table
// address.
int group_bound(const Reader& r, uint32_t lookup, uint32_t first_operand) {
    // operands returned a place at or after `lookup`, so the difference cannot wrap.
    const uint32_t span = first_operand - lookup;
    const std::string_view code = r.bytes(lookup, span, "the lookup routine");
    // Tries each byte offset for one of three encodings: 3D is cmp eax, imm32; 81 and 83 are cmp
    // with imm32 and imm8 if the next byte is F8 to FF, which selects both the compare and a
    // register operand. So 83 F8 36 is cmp eax, 54 and gives 54. The length tests keep the
    // immediate inside the span.
    for (size_t i = 0; i < span; ++i) {
        const auto b = static_cast<unsigned char>(code[i]);
        int64_t bound = -1;
        if (b == 0x3D && i + 5 <= span) bound = static_cast<int32_t>(le32(code, i + 1));
        else if (b == 0x81 && i + 6 <= span && (static_cast<unsigned char>(code[i + 1]) & 0xF8) == 0xF8)
            bound = static_cast<int32_t>(le32(code, i + 2));
        else if (b == 0x83 && i + 3 <= span && (static_cast<unsigned char>(code[i + 1]) & 0xF8) == 0xF8)
            bound = static_cast<signed char>(code[i + 2]);
        else continue;
        // The first match decides; one out of range ends the read instead of continuing the
        // search. An imm8 is signed, so 83 F8 FF gives -1 and fails here.
        if (bound < 0 || bound > max_group)
            fail("the lookup routine's group bound is " + std::to_string(bound) + ", outside " + group_range_text());
        return static_cast<int>(bound);
    }
    fail("the lookup routine at " + hex(r.va(lookup)) + " compares the group with no bound");
}

// The Version-Control Record, through the address that tkvercn1 copies it
// from: the build time, unit and area path, and the image's empty text.
uint32_t read_version_record(const pe::PeFile& file, const Reader& r, ImageCatalog& out) {
    pe::ExportTable exports;
    std::string problem = file.exports(exports);
    if (!problem.empty()) fail(problem);
    const pe::Export* tkvercn1 = nullptr;
    for (const pe::Export& e : exports.named)
        if (e.name == "tkvercn1") tkvercn1 = &e;
    if (!tkvercn1) fail("the image exports no tkvercn1");
    r.code(tkvercn1->rva, "tkvercn1");
    // The first absolute address within 64 bytes of the routine's start is taken as the source of
    // the copy. The [0] is valid because operands fails when it finds fewer than asked for.
    const uint32_t place = r.operands(tkvercn1->rva, 1, 64, "tkvercn1")[0];
    const uint32_t vcr = r.pointer(place, "the Version-Control Record");
    out.places.version_record = vcr;
    const std::string_view words = r.bytes(vcr, 4 * version_record_words, "the Version-Control Record");
    std::string text[version_word::first_zero];
    uint32_t empty = 0;
    for (size_t i = 0; i < version_word::first_zero; ++i) {
        // The build time is a number among addresses; following it as a pointer would fail.
        if (i == version_word::build_time) continue;
        const std::string what = "word " + std::to_string(i) + " of the Version-Control Record";
        const uint32_t t = r.pointer(vcr + 4 * static_cast<uint32_t>(i), what);
        text[i] = std::string(r.text(t, what));
        // Word 2 supplies the address of the empty text, so the test below reduces to its being
        // empty. Words 8 and 11 come later in the loop and must hold that same address; another
        // empty string elsewhere does not pass.
        if (i == 2) empty = t;
        if ((i == 2 || i == 8 || i == 11) && (t != empty || !text[i].empty()))
            fail(what + " is not the image's empty text");
    }
    for (size_t i = version_word::first_zero; i < version_record_words; ++i)
        if (le32(words, 4 * i) != 0) fail("word " + std::to_string(i) + " of the Version-Control Record is not zero");
    out.catalog.stamps.build_time = le32(words, 4 * version_word::build_time);
    out.catalog.stamps.build_unit =
        printable(text[version_word::build_unit], "word 5 of the Version-Control Record, the build unit,");
    out.catalog.stamps.area_path =
        printable(text[version_word::area_path], "word 7 of the Version-Control Record, the area path,");
    return empty;
}

// The file time: the last two fields of the file version in the version
// resource's fixed part.
void read_version_resource(const pe::PeFile& file, ImageCatalog& out) {
    std::string data;
    std::string problem = file.resource(version_resource_type, version_resource_id, version_resource_language, data);
    if (!problem.empty()) fail("the version resource: " + problem);
    // The key is UTF-16, so each character gets a zero high byte, and the length of 16 takes in
    // the closing NUL. It starts at byte 6 and is 32 bytes long; padding from 38 to a multiple of
    // 4 puts the fixed part at 40.
    static const std::string key = [] {
        std::string k;
        for (char c : std::string_view("VS_VERSION_INFO\0", 16)) k += {c, '\0'};
        return k;
    }();
    // Header (length, value length, type), the key, padding, then the
    // fixed part: signature, structure version, file version high and low.
    if (data.size() < 40 + 52 || le16(data, 0) > data.size() || le16(data, 2) != 52 ||
        data.compare(6, key.size(), key) != 0 || le32(data, 40) != 0xFEEF04BD)
        fail("the version resource holds no fixed file information");
    out.catalog.stamps.file_time = le32(data, 52);
}

// The group tables and the entries, run by run.
void read_tables(const Reader& r, uint32_t empty, ImageCatalog& out) {
    ImagePlaces& at = out.places;
    // The routine's first four address operands are taken by position: counts, starts, entries,
    // empty text. The first also marks where the search for the group bound stops.
    const std::vector<uint32_t> operands = r.operands(at.lookup, 4, 256, "the lookup routine");
    out.group_bound = group_bound(r, at.lookup, operands[0]);
    at.group_count_table = r.pointer(operands[0], "the group count table");
    at.group_start_table = r.pointer(operands[1], "the group start table");
    at.entries = r.pointer(operands[2], "the entry table");
    at.empty_text = r.pointer(operands[3], "the lookup routine's empty text");
    if (at.empty_text != empty)
        fail("the lookup routine's empty text at " + hex(r.va(at.empty_text)) +
             " is not that of the Version-Control Record at " + hex(r.va(empty)));

    // The tables have a row for group 0 too, so a bound of 54 means 55 rows.
    const uint64_t rows = static_cast<uint64_t>(out.group_bound) + 1;
    const std::string_view counts = r.bytes(at.group_count_table, 4 * rows, "the group count table");
    const std::string_view starts = r.bytes(at.group_start_table, 4 * rows, "the group start table");
    // Rows first: every populated group's run follows the one before it.
    int64_t total = 0;
    for (uint32_t g = 0; g < rows; ++g) {
        const auto count = static_cast<int32_t>(le32(counts, 4 * g));
        const auto start = static_cast<int32_t>(le32(starts, 4 * g));
        const std::string row = "group row " + std::to_string(g);
        // An empty group is written as count 0 with start -1. Any other row must start where the
        // runs so far end: counts 2, 0, 3 need starts 0, -1, 2 and give a total of 5. Gaps and
        // overlaps both fail below.
        if (count == 0 && start == -1) continue;
        if (count <= 0 || start < 0)
            fail(row + " holds start " + std::to_string(start) + " and count " + std::to_string(count) +
                 ": neither a run of entries nor an empty group");
        if (start > total)
            fail(row + " starts at entry " + std::to_string(start) + ", past the " + std::to_string(total) +
                 " entries of the runs before it");
        if (start < total)
            fail(row + " starts at entry " + std::to_string(start) +
                 ", inside the run before it, which ends at entry " + std::to_string(total));
        total += count;
    }
    if (total == 0) fail("the group tables hold no entries");
    // This makes the bound the highest group in use, not just a limit above it.
    if (le32(counts, 4 * out.group_bound) == 0)
        fail("group row " + std::to_string(out.group_bound) + ", the bound, is an empty group");
    // An entry is 8 bytes: group, number, then the address of the text. Getting the whole table
    // here also proves that 8 * total fits in 32 bits, so the offsets computed from `i` below
    // cannot wrap.
    const std::string_view entries = r.bytes(at.entries, 8 * static_cast<uint64_t>(total),
                                             "the entry table of " + std::to_string(total) + " entries");

    // Then the runs: each entry in its group, sorted by number, with a text.
    auto& messages = out.catalog.messages;
    for (uint32_t g = 0; g < rows; ++g) {
        const auto count = static_cast<int32_t>(le32(counts, 4 * g));
        if (count == 0) continue;
        const auto start = static_cast<uint32_t>(le32(starts, 4 * g));
        for (uint32_t i = start; i < start + static_cast<uint32_t>(count); ++i) {
            const uint16_t group = le16(entries, 8 * i);
            // Numbers are signed, so 0xFFFF is -1 and sorts before 0.
            const auto number = static_cast<int16_t>(le16(entries, 8 * i + 2));
            const std::string entry = "entry " + std::to_string(i);
            if (group != g)
                fail(entry + " of the run of group " + std::to_string(g) + " holds group " + std::to_string(group));
            // From the second entry of a run on, messages.back() is the entry before it in the
            // same group; at the first it would belong to another group or not exist. <= refuses
            // duplicates as well as a wrong order.
            if (i > start && number <= messages.back().number)
                fail("the run of group " + std::to_string(g) + " is not sorted: entry " + std::to_string(i) +
                     " holds number " + std::to_string(number) + " after " + std::to_string(messages.back().number));
            Message m;
            m.group = group;
            m.number = number;
            const std::string what = "the text of " + label(group, number);
            const uint32_t t = r.pointer(at.entries + 8 * i + 4, what);
            // An empty entry is known by its address, not by its content, and leaves m.text empty.
            if (t != empty) {
                m.text = std::string(r.text(t, what));
                if (m.text.empty()) fail(what + " at " + hex(r.va(t)) + " is empty but is not the image's empty text");
                size_t offset;
                std::string problem;
                if (!valid_utf8(m.text, offset, problem))
                    fail(what + " at " + hex(r.va(t)) + ": " + problem + " at byte " + std::to_string(offset));
            }
            messages.push_back(std::move(m));
        }
    }
}

}  // namespace

std::optional<ImageCatalog> read_image_bytes(std::string bytes, const std::string& name, std::string& problem) {
    problem.clear();
    std::string why;
    auto file = pe::PeFile::read(std::move(bytes), why);
    if (!file) {
        // A reason that already begins with "not a PE32" is used as it is; any other gets the
        // prefix, so "truncated" would become "not a PE32 image: truncated".
        problem = name + ": error: " + (why.rfind("not a PE32", 0) == 0 ? why : "not a PE32 image: " + why);
        return std::nullopt;
    }
    // Only Damage is turned into a problem line; other exceptions, such as a failed allocation,
    // pass through to the caller.
    try {
        if (file->machine() != pe::machine_i386) fail("not a 32-bit x86 image: machine " + hex(file->machine()));
        Reader r(*file);
        ImageCatalog out;
        read_record(*file, r, out);
        const uint32_t empty = read_version_record(*file, r, out);
        read_version_resource(*file, out);
        read_tables(r, empty, out);
        for (Message& m : out.catalog.messages) m.file = name;
        return out;
    } catch (const Damage& d) {
        problem = name + ": error: " + d.what;
        return std::nullopt;
    }
}

// Returns an empty string on success, otherwise the reason without the path. After a failure
// `bytes` may hold part of the file.
std::string read_input_file(const std::string& path, std::string& bytes, size_t limit) {
    bytes.clear();
    // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer; the type test below
    // then refuses it. O_NOCTTY keeps a terminal from becoming the controlling one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::string("cannot open: ") + std::strerror(errno);
    struct stat st;
    std::string problem;
    // The test is on the open descriptor, not the path, so it concerns the same file that is read
    // below.
    if (::fstat(fd, &st) != 0) problem = std::string("cannot read: ") + std::strerror(errno);
    else if (S_ISDIR(st.st_mode)) problem = "a folder, not a file";
    else if (!S_ISREG(st.st_mode)) problem = "not a regular file";
    else if (static_cast<uint64_t>(st.st_size) > limit) problem = "larger than " + std::to_string(limit >> 20) + " MiB";
    if (problem.empty()) bytes.reserve(static_cast<size_t>(st.st_size));
    while (problem.empty()) {
        char buf[65536];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) problem = std::string("cannot read: ") + std::strerror(errno);
        if (n <= 0) break;
        // The file can grow after fstat, so the limit is tested again before each chunk is added.
        // A file of exactly `limit` bytes is accepted.
        if (bytes.size() + static_cast<size_t>(n) > limit)
            problem = "larger than " + std::to_string(limit >> 20) + " MiB";
        else bytes.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return problem;
}

std::optional<ImageCatalog> read_image(const std::string& path, std::string& problem) {
    std::string bytes;
    // The limit is 64 MiB, 67108864 bytes.
    std::string why = read_input_file(path, bytes, 64u << 20);
    if (!why.empty()) {
        problem = path + ": error: " + why;
        return std::nullopt;
    }
    return read_image_bytes(std::move(bytes), path, problem);
}

}  // namespace txc::dump
