// Reads the Version-Control Record of one message image under Wine, once
// before binding and once after, and checks its 26 words and the texts they
// lead to.
//
//   version_record_test IMAGE.dll MESSAGES.dump [--hotfix VALUE] [--description VALUE]
//
// Without a value a slot must hold blanks only, as every image is shipped;
// with one, the slot must hold its key, the value and blanks.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/build_stamps.h"
#include "tests/wine/check.h"
#include "tests/wine/dump.h"

namespace {

using Run = build_stamps::Stamps;  // the build's time, unit (word 5) and area path (word 7)

constexpr size_t record_size = 104;
constexpr size_t buffer_size = 128;  // the bytes behind the record must stay as they were

using Tkvercn1 = int32_t (*)(uint32_t* buffer);
using McnMain = const void* (*)(void* host_context, uint32_t word);

struct Extent {
    const unsigned char* base;
    size_t size;
    bool holds(uintptr_t address, size_t length = 1) const {
        const uintptr_t b = reinterpret_cast<uintptr_t>(base);
        return address >= b && address - b < size && length <= size - (address - b);
    }
};

Extent image_extent(HMODULE module) {
    auto base = reinterpret_cast<const unsigned char*>(module);
    auto nt =
        reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
    return {base, nt->OptionalHeader.SizeOfImage};
}

uint32_t word(const unsigned char* buffer, int i) {
    uint32_t w;
    std::memcpy(&w, buffer + 4 * i, 4);
    return w;
}

// One call into a buffer that holds 0xFF everywhere beforehand.
std::vector<unsigned char> call(Tkvercn1 tkvercn1) {
    alignas(4) unsigned char buffer[buffer_size];
    std::memset(buffer, 0xFF, sizeof buffer);
    CHECK_EQ(tkvercn1(reinterpret_cast<uint32_t*>(buffer)), 0);
    return std::vector<unsigned char>(buffer, buffer + sizeof buffer);
}

// The text at an address the record holds, if it lies in the image.
std::string text_at(const Extent& image, uint32_t address) {
    if (!image.holds(address)) return "<outside the image>";
    const char* p = reinterpret_cast<const char*>(address);
    size_t room = image.size - (address - reinterpret_cast<uintptr_t>(image.base));
    return std::string(p, strnlen(p, room));
}

void check_words(const Extent& image, const std::vector<unsigned char>& buffer, const Run& run) {
    // The record's own 104 bytes, and not one byte more.
    bool untouched_after = true;
    for (size_t i = record_size; i < buffer_size; ++i) untouched_after = untouched_after && buffer[i] == 0xFF;
    CHECK(untouched_after);
    for (int i = 16; i < 26; ++i) CHECK_EQ(word(buffer.data(), i), 0u);
    CHECK_EQ(word(buffer.data(), 3), run.build_time);

    struct Expected {
        int word;
        std::string text;
    };
    const Expected expected[] = {
        {0, "9.03.01M2P08152012"},
        {1, "dev/kel-v930m2f:wky/kel-v930m2:wky/kel-v930"},
        {2, ""},
        {4, "cbase"},
        {5, run.build_unit},
        {6, "core"},
        {7, run.area_path},
        {8, ""},
        {9, "version"},
        {10, "::"},
        {11, ""},
        {13, "Function for switching KEL message"},
        {15, "w32no"},
    };
    for (const Expected& e : expected) {
        const uint32_t w = word(buffer.data(), e.word);
        const bool ok = CHECK(image.holds(w)) & CHECK_EQ(text_at(image, w), e.text);
        if (!ok) std::printf("  in word %d, 0x%08lX\n", e.word, static_cast<unsigned long>(w));
    }
    // One empty text, not three.
    CHECK_EQ(word(buffer.data(), 8), word(buffer.data(), 2));
    CHECK_EQ(word(buffer.data(), 11), word(buffer.data(), 2));
}

void check_slot(const Extent& image, uint32_t address, const std::string& key, const std::string& value) {
    std::string expected = key + value;
    expected.resize(65, ' ');
    CHECK(image.holds(address, 66));
    CHECK_EQ(text_at(image, address), expected);
}

// The catalog's empty entries point at the same empty text as words 2, 8
// and 11. The entry table is found in the image by the dump's sequence of
// (group, number) pairs, eight bytes apart.
void check_empty_entries(const Extent& image, const catalog_dump::Dump& d, uint32_t empty_text) {
    size_t empties = 0;
    for (const catalog_dump::Entry& e : d.entries) empties += e.text_id < 0;
    if (empties == 0) {
        std::printf("note: %s has no empty entry to compare with\n", d.name.c_str());
        return;
    }
    auto matches = [&](const unsigned char* at) {
        for (size_t i = 0; i < d.entries.size(); ++i) {
            uint16_t group;
            int16_t number;
            uint32_t text;
            std::memcpy(&group, at + 8 * i, 2);
            std::memcpy(&number, at + 8 * i + 2, 2);
            std::memcpy(&text, at + 8 * i + 4, 4);
            if (group != d.entries[i].group || number != d.entries[i].number || !image.holds(text)) return false;
        }
        return true;
    };
    const size_t table_size = 8 * d.entries.size();
    auto nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(
        image.base + reinterpret_cast<const IMAGE_DOS_HEADER*>(image.base)->e_lfanew);
    const IMAGE_SECTION_HEADER* sections = IMAGE_FIRST_SECTION(nt);
    std::vector<const unsigned char*> found;
    for (unsigned s = 0; s < nt->FileHeader.NumberOfSections; ++s) {
        if (!(sections[s].Characteristics & IMAGE_SCN_MEM_READ)) continue;
        const unsigned char* start = image.base + sections[s].VirtualAddress;
        const size_t size = sections[s].Misc.VirtualSize;
        for (size_t off = 0; off + table_size <= size; off += 4)
            if (matches(start + off)) found.push_back(start + off);
    }
    if (!CHECK_EQ(found.size(), 1u)) return;
    for (size_t i = 0; i < d.entries.size(); ++i) {
        if (d.entries[i].text_id >= 0) continue;
        uint32_t text;
        std::memcpy(&text, found[0] + 8 * i + 4, 4);
        if (!CHECK_EQ(text, empty_text))
            std::printf("  empty entry (%d, %d)\n", d.entries[i].group, d.entries[i].number);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: version_record_test IMAGE.dll MESSAGES.dump [--hotfix VALUE] [--description VALUE]\n");
        return 2;
    }
    std::string hotfix, description;
    for (int i = 3; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--hotfix") == 0) hotfix = argv[i + 1];
        else if (std::strcmp(argv[i], "--description") == 0) description = argv[i + 1];
        else return std::fprintf(stderr, "version_record_test: unknown option %s\n", argv[i]), 2;
    }
    if (argc % 2 == 0) return std::fprintf(stderr, "version_record_test: option %s has no value\n", argv[argc - 1]), 2;
    catalog_dump::Dump d;
    if (!catalog_dump::read(argv[2], d))
        return std::fprintf(stderr, "version_record_test: cannot read %s\n", argv[2]), 2;
    // The stamps the build generated beside the dump.
    Run run;
    const std::string dump_path = argv[2];
    const std::string problem = build_stamps::read(dump_path.substr(0, dump_path.find_last_of("/\\")), run);
    if (!problem.empty()) return std::fprintf(stderr, "version_record_test: %s\n", problem.c_str()), 2;
    CHECK_EQ(run.name, d.name);

    // Loaded here rather than through the host's loader, which binds at once:
    // the first call must come before any mcn_main.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE module = LoadLibraryA(argv[1]);
    if (!CHECK(module != nullptr)) return check::report();
    auto tkvercn1 = reinterpret_cast<Tkvercn1>(GetProcAddress(module, "tkvercn1"));
    auto mcn_main = reinterpret_cast<McnMain>(GetProcAddress(module, "mcn_main"));
    if (!CHECK(tkvercn1 != nullptr) || !CHECK(mcn_main != nullptr)) return check::report();
    const Extent image = image_extent(module);

    const std::vector<unsigned char> before = call(tkvercn1);
    check_words(image, before, run);
    check_slot(image, word(before.data(), 12), "ZOR_VERSION_HOTFIX_NUMBER=", hotfix);
    check_slot(image, word(before.data(), 14), "VERCON_IMAGE_DESCRIPTION=", description);
    check_empty_entries(image, d, word(before.data(), 2));

    int host_context = 0;
    CHECK(mcn_main(&host_context, 0) != nullptr);
    const std::vector<unsigned char> after = call(tkvercn1);
    CHECK(before == after);

    FreeLibrary(module);
    return check::report();
}
