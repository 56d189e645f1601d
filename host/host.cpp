/*
 * Loads a message image and binds to it step by step: the exports, the record, its catalog list,
 * the descriptor, the lookup routine. Each step reads through an address that the step before it
 * supplied, so load_image first passes that address to in_image or text_in_image, and both rest on
 * section_of's walk of the mapped section table. Fields of Image are filled along the way, so
 * after a failure some may be set; only an empty returned string means that the binding is
 * complete.
 */
#include "host/host.h"

#include <cstdio>
#include <cstring>

namespace host {

std::string last_error_text() {
    // Read first, because the calls below can change the thread's last error.
    DWORD code = GetLastError();
    char buf[256] = {};
    // Inserts are left as they stand: a system message may hold %1, and no arguments are passed
    // for it.
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buf,
                             sizeof buf, nullptr);
    while (n > 0 && (buf[n - 1] == '\n' || buf[n - 1] == '\r' || buf[n - 1] == ' ')) buf[--n] = '\0';
    // n is 0 when the system has no text for the code; the number alone is given then.
    return n ? std::string(buf) + " (error " + std::to_string(code) + ")" : "error " + std::to_string(code);
}

// strnlen stops at the width, so a field filled to its last byte without a NUL is still read
// within bounds.
std::string field_text(const char* field, size_t width) {
    return std::string(field, strnlen(field, width));
}

namespace {

// The loaded image's section table, from its headers in memory.
const IMAGE_SECTION_HEADER* section_table(HMODULE module, WORD& count) {
    const auto* base = reinterpret_cast<const unsigned char*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
    count = nt->FileHeader.NumberOfSections;
    return IMAGE_FIRST_SECTION(nt);
}

// The section that holds `address`, with the bytes of it from there on.
const IMAGE_SECTION_HEADER* section_of(HMODULE module, const void* address, size_t& room) {
    // With no module loaded, every address counts as outside, so in_image and text_in_image answer
    // false for an empty Image.
    if (!module) return nullptr;
    const auto base = reinterpret_cast<uintptr_t>(module), at = reinterpret_cast<uintptr_t>(address);
    WORD count;
    const IMAGE_SECTION_HEADER* s = section_table(module, count);
    for (WORD i = 0; i < count; ++i, ++s) {
        const uintptr_t start = base + s->VirtualAddress;
        // A section header may leave the virtual size zero; the raw size stands in for it then.
        const uintptr_t size = s->Misc.VirtualSize ? s->Misc.VirtualSize : s->SizeOfRawData;
        // Subtracting first avoids an overflow of start + size. With start 0x10001000, size 0x200
        // and address 0x10001180, the offset is 0x180 and room becomes 0x80.
        if (at >= start && at - start < size) {
            room = size - (at - start);
            return s;
        }
    }
    // The image's headers and the gaps between sections belong to no section, so addresses there
    // are refused too.
    return nullptr;
}

std::string hex(const void* p) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%08lX", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p)));
    return buf;
}

// The full path of `path`, which the loader takes as it is.
std::string full_path(const std::string& path) {
    char buf[MAX_PATH * 4];
    DWORD n = GetFullPathNameA(path.c_str(), sizeof buf, buf, nullptr);
    // On success n is the length without the NUL; when the buffer is too small it is the size
    // needed, so n < sizeof buf tells them apart.
    return n && n < sizeof buf ? std::string(buf, n) : path;
}

}  // namespace

bool in_image(const Image& image, const void* address, size_t length, bool code) {
    size_t room = 0;
    const IMAGE_SECTION_HEADER* s = section_of(image.module, address, room);
    return s && length <= room && (!code || (s->Characteristics & (IMAGE_SCN_MEM_EXECUTE | IMAGE_SCN_CNT_CODE)));
}

bool text_in_image(const Image& image, const char* text) {
    size_t room = 0;
    // The scan is bounded by the rest of the section, so a text without a NUL cannot lead it
    // beyond.
    return section_of(image.module, text, room) && memchr(text, '\0', room) != nullptr;
}

std::string load_image(const std::string& path, void* host_context, Image& image) {
    image = Image{};
    // A file that is not a library at all should not bring up a dialog.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    // A relative name would make the loader search its folders, the
    // program's first, and perhaps load another file of the same name.
    const std::string full = full_path(path);
    // This flag needs an absolute path; the library's own dependencies are then looked for in its
    // folder first.
    image.module = LoadLibraryExA(full.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!image.module) return path + ": cannot load as a library: " + last_error_text();
    char loaded[MAX_PATH * 4];
    DWORD n = GetModuleFileNameA(image.module, loaded, sizeof loaded);
    if (n && n < sizeof loaded && lstrcmpiA(loaded, full.c_str()) != 0)
        return path + ": the loader gave " + std::string(loaded, n) + " in its place";

    const std::string damaged = path + ": damaged image: ";
    image.mcn_main = reinterpret_cast<McnMain>(GetProcAddress(image.module, "mcn_main"));
    image.tkvercn1 = reinterpret_cast<Tkvercn1>(GetProcAddress(image.module, "tkvercn1"));
    if (!image.mcn_main) return path + ": not a message image: it exports no mcn_main";
    // This also refuses a forwarded export, which GetProcAddress resolves to an address in another
    // library.
    if (!in_image(image, reinterpret_cast<const void*>(image.mcn_main), 1, true))
        return damaged + "mcn_main at " + hex(reinterpret_cast<const void*>(image.mcn_main)) +
               " lies outside the image's code";
    // tkvercn1 is optional here: a null pointer is accepted and left for the caller to test.
    if (image.tkvercn1 && !in_image(image, reinterpret_cast<const void*>(image.tkvercn1), 1, true))
        return damaged + "tkvercn1 at " + hex(reinterpret_cast<const void*>(image.tkvercn1)) +
               " lies outside the image's code";
    const ImageInformationRecord* r = image.mcn_main(host_context, 0);
    if (!r) return path + ": not a message image: mcn_main returned no record";
    // The whole record is checked at once, so its fields can be read directly from here on.
    if (!in_image(image, r, sizeof *r)) return damaged + "the record at " + hex(r) + " lies outside the image";
    image.record = r;
    const char marker[txc::image_interface::record_marker_width] = TXC_RECORD_MARKER;
    if (std::memcmp(r->marker, marker, sizeof marker) != 0)
        return path + ": not a message image: the record's marker is wrong";
    if (r->magic != txc::image_interface::record_magic)
        return path + ": not a message image: the record's magic is wrong";
    if (!text_in_image(image, r->copyright))
        return damaged + "the record's copyright text at " + hex(r->copyright) + " lies outside the image";
    if (!r->catalog_list) return path + ": the image's catalog list is empty";
    // Only the first slot of the list is checked, as only that one is read.
    if (!in_image(image, r->catalog_list, sizeof *r->catalog_list))
        return damaged + "the catalog list at " + hex(r->catalog_list) + " lies outside the image";
    const CatalogDescriptor* d = r->catalog_list[0];
    if (!d) return path + ": the image's catalog list is empty";
    if (!in_image(image, d, sizeof *d))
        return damaged + "the catalog descriptor at " + hex(d) + " lies outside the image";
    image.descriptor = d;
    if (!d->lookup_routine) return path + ": the catalog descriptor has no lookup routine";
    if (!in_image(image, reinterpret_cast<const void*>(d->lookup_routine), 1, true))
        return damaged + "the lookup routine at " + hex(reinterpret_cast<const void*>(d->lookup_routine)) +
               " lies outside the image's code";
    image.lookup = d->lookup_routine;
    return {};
}

}  // namespace host
