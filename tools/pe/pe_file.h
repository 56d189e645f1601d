// A small reader of 32-bit PE files (PE32), enough to check a built message
// image, to patch it in place and to read its catalog back: the headers, the
// section table, the data directories, the export and import directories,
// one resource by type, id and language, the base relocations, and the
// header checksum.
//
// Every read is bounds-checked against the file: a malformed or truncated
// file gives a one-line reason, never a read outside the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace txc::pe {

struct Section {
    std::string name;  // the header's 8-byte name, up to its first NUL
    uint32_t virtual_address = 0;
    uint32_t virtual_size = 0;
    uint32_t raw_offset = 0;
    uint32_t raw_size = 0;
    uint32_t characteristics = 0;
};

struct DataDirectory {
    uint32_t rva = 0;
    uint32_t size = 0;
};

// Indices into the optional header's data directories.
enum class Directory : unsigned { exports = 0, imports = 1, resources = 2, base_relocations = 5 };

struct Export {
    std::string name;
    uint32_t ordinal = 0;  // biased: the directory's ordinal base plus the index
    uint32_t rva = 0;      // of the exported routine or data
};

struct ExportTable {
    std::string library_name;  // the name the directory gives the library
    uint32_t ordinal_base = 0;
    uint32_t address_count = 0;
    std::vector<Export> named;  // in the order of the name pointer table
};

class PeFile {
public:
    // Takes the whole file. Checks the DOS and NT headers, the optional
    // header and the section table; returns the file, or nothing with the
    // reason in `problem`.
    static std::optional<PeFile> read(std::string bytes, std::string& problem);

    const std::string& bytes() const { return bytes_; }
    uint16_t machine() const { return machine_; }
    uint16_t characteristics() const { return characteristics_; }
    uint32_t image_base() const { return image_base_; }
    uint32_t size_of_image() const { return size_of_image_; }
    uint32_t entry_point() const { return entry_point_; }
    uint32_t checksum() const { return checksum_; }
    size_t checksum_offset() const { return checksum_offset_; }
    const std::vector<Section>& sections() const { return sections_; }
    const Section* section(std::string_view name) const;
    DataDirectory directory(Directory which) const;

    // The file offset of `length` bytes at `rva`, if the file holds all of
    // them (in the headers or in one section's raw data).
    std::optional<size_t> rva_to_offset(uint32_t rva, size_t length = 1) const;
    // The reverse: the address at which `length` bytes at file `offset` are
    // loaded, if they lie inside one section's loaded raw data.
    std::optional<uint32_t> offset_to_rva(size_t offset, size_t length = 1) const;
    // The NUL-terminated text at `rva`, at most `limit` characters.
    std::optional<std::string> text_at(uint32_t rva, size_t limit = 4096) const;

    // The section whose loaded data hold all `length` bytes at `rva` (the
    // headers are no section), or null.
    const Section* section_at(uint32_t rva, size_t length = 1) const;
    // Bounded reads inside one section's loaded data: nothing when any of
    // the bytes lies outside it.
    std::optional<std::string_view> bytes_at(uint32_t rva, size_t length) const;
    std::optional<uint32_t> u32_at(uint32_t rva) const;
    // The NUL-terminated text at `rva` inside one section's loaded data,
    // without its NUL; nothing when the section ends before a NUL.
    std::optional<std::string_view> section_text_at(uint32_t rva) const;
    // The address that a 32-bit absolute address `va` stands for, relative
    // to the preferred base, if it lies at or above the base.
    std::optional<uint32_t> va_to_rva(uint32_t va) const;

    // The places of the 32-bit absolute addresses that the loader adjusts
    // when it loads the image elsewhere (the base relocations of type
    // HIGHLOW), sorted. Empty string on success, otherwise the reason.
    std::string base_relocations(std::vector<uint32_t>& places) const;

    // Each returns an empty string on success, otherwise the reason.
    std::string exports(ExportTable& table) const;
    std::string imports(std::vector<std::string>& libraries) const;
    // The data of the resource with numeric type, id and language.
    std::string resource(uint32_t type, uint32_t id, uint32_t language, std::string& data) const;

private:
    explicit PeFile(std::string bytes) : bytes_(std::move(bytes)) {}

    // Where the file holds the byte at `rva`, and how many bytes of the same
    // region (headers or one section's raw data) follow from there.
    struct Region {
        size_t offset;
        size_t available;
    };
    std::optional<Region> region(uint32_t rva) const;

    std::string bytes_;
    uint16_t machine_ = 0, characteristics_ = 0;
    uint32_t image_base_ = 0, size_of_image_ = 0, size_of_headers_ = 0, entry_point_ = 0, checksum_ = 0;
    size_t checksum_offset_ = 0;
    std::vector<DataDirectory> directories_;
    std::vector<Section> sections_;
};

// The header checksum of a PE file: the 16-bit words of the whole file, the
// checksum field counted as zero, summed with the carries folded back in,
// plus the file's length.
uint32_t compute_checksum(std::string_view bytes, size_t checksum_offset);

constexpr uint16_t machine_i386 = 0x014C;
constexpr uint16_t pe32_magic = 0x010B;

}  // namespace txc::pe
