// The Version-Control Record and tkvercn1, which copies its 26 words out.
// The two patch slots are fixed-width texts, a key followed by blanks, that a
// tool can find in the file by their keys and fill in after the build.
#include "catalog_config.h"
#include "image/image.h"

namespace {

char hotfix_slot[66] =
    "ZOR_VERSION_HOTFIX_NUMBER="
    "                                       ";  // 39 blanks
char description_slot[66] =
    "VERCON_IMAGE_DESCRIPTION="
    "                                        ";  // 40 blanks
static_assert(sizeof hotfix_slot == 66 && sizeof description_slot == 66, "slots are 65 characters and a NUL");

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
    hotfix_slot,
    "Function for switching KEL message",
    description_slot,
    "w32no",
    {},
};

}  // namespace

extern "C" int32_t tkvercn1(uint32_t* buffer) {
    // Word by word: the image has no memcpy.
    const uint32_t* words = reinterpret_cast<const uint32_t*>(&version_record);
    for (int i = 0; i < 26; ++i) buffer[i] = words[i];
    return 0;
}
