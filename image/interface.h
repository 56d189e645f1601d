// The image interface in numbers and texts: what the host, the tools that
// read or patch a built file, the catalog checker and the build itself must
// agree on. Freestanding (the image code includes it) and free of pointers,
// so that a 64-bit tool reads the same layout as the 32-bit image.
//
// The build reads `preferred_base` from this file (cross/CMakeLists.txt):
// keep its definition on one line.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The record marker and the two patch-slot keys are found in a built file by
// their text, so each must occur there exactly once: no catalog text may hold
// one. Macros, because the image code writes them into fixed-width fields.
#define TXC_RECORD_MARKER "ZOR_Image_Information="
#define TXC_HOTFIX_KEY "ZOR_VERSION_HOTFIX_NUMBER="
#define TXC_DESCRIPTION_KEY "VERCON_IMAGE_DESCRIPTION="

namespace txc::image_interface {

// The address the images are linked for; the loader may put them elsewhere.
inline constexpr uint32_t preferred_base = 0x10000000;

// --- the Image Information Record that mcn_main returns ------------------
// 96 bytes; the catalog list (one descriptor address, then null) follows it.
inline constexpr size_t record_size = 96;
inline constexpr size_t record_marker_offset = 0, record_marker_width = 24;  // NUL-filled
inline constexpr size_t record_magic_offset = 24;
inline constexpr uint32_t record_magic = 0xB0BDEBED;
inline constexpr size_t record_build_date_offset = 58, record_build_date_width = 26;
inline constexpr size_t record_catalog_list_offset = 84;
inline constexpr size_t record_copyright_offset = 88;
// The record starts this far into .data, right behind the host-support word block.
inline constexpr uint32_t record_offset_in_data = 32;

// --- the Version-Control Record that tkvercn1 copies out -----------------
// 26 words: texts' addresses, but for the build time, and zeros at the end.
inline constexpr size_t version_record_words = 26;
namespace version_word {
inline constexpr size_t build_time = 3;  // seconds since 1970 UTC, the only number
inline constexpr size_t build_unit = 5;
inline constexpr size_t area_path = 7;
inline constexpr size_t hotfix_slot = 12;
inline constexpr size_t description_slot = 14;
inline constexpr size_t first_zero = 16;  // words 16 to 25 are zero
}  // namespace version_word

// --- the patch slots -----------------------------------------------------
// A key followed by blanks to `patch_slot_length` characters, then a NUL;
// a value given after the build replaces blanks behind the key.
inline constexpr size_t patch_slot_length = 65;

// Characters of `text` before its NUL (constexpr, and no library call).
constexpr size_t text_length(const char* text) {
    size_t n = 0;
    while (text[n]) ++n;
    return n;
}

static_assert(text_length(TXC_HOTFIX_KEY) < patch_slot_length && text_length(TXC_DESCRIPTION_KEY) < patch_slot_length,
              "a key leaves room in its slot");

// The room for a value behind a slot's key.
inline constexpr size_t hotfix_room = patch_slot_length - text_length(TXC_HOTFIX_KEY);
inline constexpr size_t description_room = patch_slot_length - text_length(TXC_DESCRIPTION_KEY);

// --- the catalog ---------------------------------------------------------
// The Catalog Descriptor gives the host this bound on a text's length: no
// text of a catalog reaches it (its bytes without the NUL).
inline constexpr uint32_t text_length_limit = 1024;

// The Catalog Descriptor: 48 bytes, read by the host at fixed offsets. Its
// fixed fields hold the same values in every image.
inline constexpr size_t descriptor_size = 48;
inline constexpr size_t descriptor_name_offset = 12, descriptor_name_width = 12;  // NUL-padded
inline constexpr size_t descriptor_lookup_offset = 24, descriptor_tag_offset = 36;
inline constexpr int16_t descriptor_fixed0 = 0, descriptor_fixed2 = -1;
// fixed4 and fixed8 are text_length_limit.
inline constexpr uint32_t descriptor_fixed28 = 1, descriptor_fixed32 = 9683, descriptor_fixed40 = 15,
                          descriptor_fixed44 = 0;

}  // namespace txc::image_interface
