// The Version-Control Record and tkvercn1, which copies its words out.
// The two patch slots are fixed-width texts, a key followed by blanks, that a
// tool can find in the file by their keys and fill in after the build.
#include "catalog_config.h"
#include "image/image.h"

namespace {

using namespace txc::image_interface;

// Word-aligned, as the compiler places a plain char array of this size.
struct alignas(4) PatchSlot {
    char text[patch_slot_length + 1];
};

// A slot as the image is shipped: its key, then blanks, then the NUL.
constexpr PatchSlot blank_slot(const char* key) {
    PatchSlot slot{};
    size_t i = 0;
    for (; key[i]; ++i) slot.text[i] = key[i];
    for (; i < patch_slot_length; ++i) slot.text[i] = ' ';
    slot.text[patch_slot_length] = '\0';
    return slot;
}

constinit PatchSlot hotfix_slot = blank_slot(TXC_HOTFIX_KEY);
constinit PatchSlot description_slot = blank_slot(TXC_DESCRIPTION_KEY);

const VersionControlRecord version_record = {
    "9.03.01M2P08152012",
    "dev/kel-v930m2f:wky/kel-v930m2:wky/kel-v930",
    empty_text,
    TXC_BUILD_TIME,
    "cbase",
    TXC_BUILD_UNIT,
    "core",
    TXC_AREA_PATH,
    empty_text,
    "version",
    "::",
    empty_text,
    hotfix_slot.text,
    "Function for switching KEL message",
    description_slot.text,
    "w32no",
    {},
};

}  // namespace

extern "C" int32_t tkvercn1(uint32_t* buffer) {
    // Word by word: the image has no memcpy.
    const uint32_t* words = reinterpret_cast<const uint32_t*>(&version_record);
    for (size_t i = 0; i < version_record_words; ++i) buffer[i] = words[i];
    return 0;
}
