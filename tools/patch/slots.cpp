/*
 * Locates the two fixed-width slots in a message image's file bytes and writes a new value into
 * one of them. patch runs find_slots first, so a file is changed only after its machine type, its
 * single marker and both slots have passed; check_value then vets the new text. Problems come back
 * as text, and an empty string means success. The file keeps its length, so offsets found before
 * the write still hold after it.
 */
#include "patch/slots.h"

namespace txc::slots {

namespace {

bool printable(char c) {
    return c >= 0x20 && c <= 0x7E;
}

// Every place where `text` starts in `bytes`.
std::vector<size_t> occurrences(std::string_view bytes, std::string_view text) {
    std::vector<size_t> at;
    // Steps on by one character, so overlapping matches count too: "aa" in "aaa" gives 0 and 1.
    for (size_t p = bytes.find(text); p != std::string_view::npos; p = bytes.find(text, p + 1)) at.push_back(p);
    return at;
}

std::string times(size_t n) {
    return n == 0 ? "not at all" : n == 1 ? "once" : n == 2 ? "twice" : std::to_string(n) + " times";
}

void put32(std::string& bytes, size_t at, uint32_t v) {
    // Lowest byte first: 0x00012345 is stored as 45 23 01 00.
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(v >> (8 * i));
}

}  // namespace

std::string find_slots(const pe::PeFile& file, std::vector<Slot>& slots) {
    slots.clear();
    const std::string_view bytes = file.bytes();
    if (file.machine() != pe::machine_i386) return "not a message image: the file is not for 32-bit x86";
    const size_t markers = occurrences(bytes, image_marker).size();
    if (markers != 1)
        return "not a message image: it holds \"" + std::string(image_marker) + "\" " + times(markers) + ", not once";
    for (const SlotKind& kind : kinds) {
        const std::vector<size_t> at = occurrences(bytes, kind.key);
        const std::string key = "\"" + std::string(kind.key) + "\"";
        if (at.size() != 1) return "the key " + key + " occurs " + times(at.size()) + " in the file, not once";
        const size_t offset = at[0];
        // The extra character is the NUL. Success also proves that the whole slot lies within the
        // file, which the reads below depend on.
        if (!file.offset_to_rva(offset, slot_length + 1))
            return "the slot of " + key + " does not lie in a section that the loader maps";
        const std::string_view slot = bytes.substr(offset, slot_length + 1);
        for (size_t i = kind.key.size(); i < slot_length; ++i)
            if (!printable(slot[i]))
                return "the slot of " + key + " does not hold " + std::to_string(slot_length) + " printable characters";
        if (slot[slot_length] != '\0') return "the slot of " + key + " is not followed by its NUL";
        std::string_view value = slot.substr(kind.key.size(), slot_length - kind.key.size());
        // In an all-blank slot find_last_not_of gives npos, and npos + 1 wraps to 0, so the value
        // becomes empty.
        value = value.substr(0, value.find_last_not_of(' ') + 1);
        slots.push_back({&kind, offset, std::string(value)});
    }
    return {};
}

std::string check_value(const SlotKind& kind, std::string_view value) {
    const size_t room = slot_length - kind.key.size();
    if (value.size() > room)
        return "the " + std::string(kind.name) + " value has " + std::to_string(value.size()) +
               " characters; its slot has room for " + std::to_string(room);
    for (size_t i = 0; i < value.size(); ++i)
        if (!printable(value[i]))
            return "the " + std::string(kind.name) + " value holds a byte that is not printable ASCII (at position " +
                   std::to_string(i + 1) + ")";
    return {};
}

// Works on a copy of the file's bytes; `patched` stays empty on every failure.
std::string patch(const pe::PeFile& file, std::string_view name, std::string_view value, std::string& patched) {
    patched.clear();
    std::vector<Slot> slots;
    std::string problem = find_slots(file, slots);
    if (!problem.empty()) return problem;
    const Slot* slot = nullptr;
    for (const Slot& s : slots)
        if (s.kind->name == name) slot = &s;
    if (!slot) return "there is no slot named \"" + std::string(name) + "\"";
    problem = check_value(*slot->kind, value);
    if (!problem.empty()) return problem;

    std::string bytes = file.bytes();
    const size_t start = slot->offset + slot->kind->key.size();
    const size_t room = slot_length - slot->kind->key.size();
    // Replaces exactly `room` characters, so nothing behind the slot moves. check_value has made
    // sure that the subtraction cannot wrap. With room for 50, a 6-character value gets 44 blanks.
    bytes.replace(start, room, std::string(value) + std::string(room - value.size(), ' '));
    // Must follow the replacement, since the sum covers the new text. A zero checksum stays zero.
    if (file.checksum() != 0) put32(bytes, file.checksum_offset(), pe::compute_checksum(bytes, file.checksum_offset()));
    patched = std::move(bytes);
    return {};
}

}  // namespace txc::slots
