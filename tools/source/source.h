// The catalog source of one deliverable, as read from catalogs/NAME/:
// a header file (catalog.txt) with the catalog's name, tag and build stamps,
// and one file per group (NNN.txt) with that group's messages.
#pragma once

#include <compare>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/diagnostics.h"

namespace txc {

// The path of a source file, as diagnostics name it. All the messages of
// one file share one copy; it reads as the std::string that it holds.
class FileName {
public:
    FileName() = default;
    FileName(std::string path) : path_(std::make_shared<const std::string>(std::move(path))) {}
    FileName(const char* path) : FileName(std::string(path)) {}

    const std::string& str() const { return path_ ? *path_ : none(); }
    operator const std::string&() const { return str(); }

    friend bool operator==(const FileName& a, const FileName& b) { return a.str() == b.str(); }
    friend bool operator==(const FileName& a, const std::string& b) { return a.str() == b; }
    friend auto operator<=>(const FileName& a, const FileName& b) { return a.str() <=> b.str(); }
    friend std::string operator+(const std::string& a, const FileName& b) { return a + b.str(); }
    friend std::string operator+(std::string&& a, const FileName& b) { return std::move(a) + b.str(); }
    friend std::string operator+(const char* a, const FileName& b) { return a + b.str(); }
    friend std::string operator+(const FileName& a, const std::string& b) { return a.str() + b; }
    friend std::string operator+(const FileName& a, const char* b) { return a.str() + b; }

private:
    static const std::string& none() {
        static const std::string empty;
        return empty;
    }
    std::shared_ptr<const std::string> path_;
};

struct Message {
    int group = 0;
    int number = 0;
    int line = 0;
    FileName file;     // where the message stands, for diagnostics
    std::string text;  // UTF-8 bytes, never a NUL
};

// Stamps of the build run that produced a deliverable.
struct Stamps {
    std::string build_date;   // "Aug  9 2016": month, day padded with a blank, year
    uint32_t build_time = 0;  // the run's build time, seconds since 1970 UTC
    uint32_t file_time = 0;   // the time taken during this file's own build
    std::string build_unit;   // "coremsg" or "coretxc"
    std::string area_path;    // "/zor/wky/kel-v930m2" or "/zor/wky/kel-v930"
};

struct CatalogSource {
    std::filesystem::path dir;
    std::string name;
    uint32_t tag = 0;
    Stamps stamps;
    // In file order; the builder sorts them. A deque, so that a large source
    // grows without copies and can be handed over message by message.
    std::deque<Message> messages;
};

inline constexpr int max_name_length = 11;

// Group numbers run from 0 to `max_group`, message numbers from
// `min_message` to `max_message`: the 16-bit fields of the image's tables.
inline constexpr int max_group = 32767;
inline constexpr int min_message = -32768, max_message = 32767;
// "0 to 32767", "-32768 to 32767", for diagnostics.
std::string group_range_text();
std::string message_range_text();

// The 32-bit FNV-1a hash of a catalog's name: the tag that its header holds.
uint32_t catalog_tag(std::string_view name);

// What reading a catalog source gave: every part of it that read cleanly,
// and the number of errors found (each reported to the Diagnostics given).
// Nothing is built or written from a source with errors; the checker goes on
// checking the clean parts.
struct SourceRead {
    // The header's fields (when `header_clean`) and the messages of every
    // group file that read without an error of its own, in file order.
    CatalogSource source;
    bool header_clean = false;
    int errors = 0;

    bool clean() const { return errors == 0; }
};

// Reads and checks a catalog folder: catalog.txt and its group files NNN.txt.
// A file that cannot be read (unreadable, a dangling link, a folder) is an error.
SourceRead read_catalog(const std::filesystem::path& dir, Diagnostics& diags);

// One file of a catalog source, already read: its path (for diagnostics;
// the file name says what it is) and its bytes.
struct SourceFile {
    std::string path;
    std::string content;
};

// Checks a catalog source given as files: the folder's name, the header
// catalog.txt and the group files NNN.txt.
SourceRead parse_catalog(const std::string& folder, const std::vector<SourceFile>& files, Diagnostics& diags);

// The name that the header of the catalog folder `dir` must hold: the
// folder's own name, that of the folder itself for a path such as "x/." or
// "x/sub/..", and also when the path ends in a slash.
std::string catalog_folder_name(const std::filesystem::path& dir);

// The name of the file holding group `group`: its number in three digits
// at least ("054.txt", "1000.txt").
std::string group_file_name(int group);

// Reads only the header (name, tag, stamps); `messages` stays empty.
std::optional<CatalogSource> read_catalog_header(const std::filesystem::path& dir, Diagnostics& diags);

// Replaces the shipped stamps by those of a new build taken at `build_time`:
// the file's own time follows `file_time_delay` seconds later, but no later
// than the day's last second; the date is that day's.
void override_stamps(Stamps& stamps, uint32_t build_time);

// Decodes one text as written in a group file (escapes \\ \s \uXXXX).
// Returns false and sets `problem` (with `column`, 1-based) on a bad text.
bool decode_text(std::string_view raw, std::string& out, std::string& problem, int& column);

// The inverse: writes a text so that decode_text gives back the same bytes.
std::string encode_text(std::string_view text);

// Checks that `s` is valid UTF-8 in shortest form, without surrogates, up to
// U+10FFFF. On failure, `offset` is the bad byte.
bool valid_utf8(std::string_view s, size_t& offset, std::string& problem);

// "Mmm dd yyyy" for a time in seconds since 1970 UTC.
std::string date_text(uint32_t seconds);

}  // namespace txc
