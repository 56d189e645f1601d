// The two patch slots of a message image's file: fixed-width texts of 65
// characters and a NUL, each a key followed by room for a value, that a
// shipped file can be given after its build and that the host reads through
// the Version-Control Record.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "image/interface.h"
#include "pe/pe_file.h"

namespace txc::slots {

inline constexpr size_t slot_length = image_interface::patch_slot_length;  // characters; the NUL follows

struct SlotKind {
    std::string_view name;  // as the tool's command line names it
    std::string_view key;
};

inline constexpr SlotKind kinds[] = {
    {"hotfix", TXC_HOTFIX_KEY},
    {"description", TXC_DESCRIPTION_KEY},
};

// Found exactly once in every message image's file.
inline constexpr std::string_view image_marker = TXC_RECORD_MARKER;

struct Slot {
    const SlotKind* kind = nullptr;
    size_t offset = 0;  // of the key in the file
    std::string value;  // what follows the key, without the trailing blanks
};

// Finds both slots of a message image. Returns an empty string, or why the
// file is not a message image or its slots cannot be patched.
std::string find_slots(const pe::PeFile& file, std::vector<Slot>& slots);

// Returns an empty string when `value` fits into the slot, otherwise why not.
std::string check_value(const SlotKind& kind, std::string_view value);

// The file's bytes with `value` in the slot named `name` and the rest of
// the slot blank; a non-zero header checksum is recomputed. Returns an
// empty string, or why nothing was patched.
std::string patch(const pe::PeFile& file, std::string_view name, std::string_view value, std::string& patched);

}  // namespace txc::slots
