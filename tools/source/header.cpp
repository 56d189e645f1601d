// The catalog header, catalog.txt: its fields, the catalog's tag, and the
// build stamps (their date text, and those of a new build).
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <iterator>
#include <map>

#include "source/file_readers.h"
#include "source/lines.h"
#include "source/source.h"
#include "source/stamp_time.h"

namespace txc {

namespace {

// Indexed by tm_mon, which runs from 0, and searched by valid_date_text.
const char* const month_names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A header number: decimal as parse_decimal reads it, or "0x" and hex digits.
bool parse_header_number(std::string_view s, uint64_t& value) {
    // The length test leaves a bare "0x" to the decimal branch, since it has no digits to read.
    if (s.size() > 2 && s[0] == '0' && s[1] == 'x') {
        std::string_view hex = s.substr(2);
        // Sixteen hex digits fill 64 bits. The value is kept that wide so that want_u32 can refuse
        // one over 32 bits instead of cutting it short.
        if (hex.size() > 16 || !std::all_of(hex.begin(), hex.end(), hex_digit)) return false;
        auto [end, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), value, 16);
        return ec == std::errc() && end == hex.data() + hex.size();
    }
    long long n;
    if (!detail::parse_decimal(s, n) || n < 0) return false;
    value = static_cast<uint64_t>(n);
    return true;
}

// Reads a header value: a quoted string (with the text escapes) or a number.
struct HeaderValue {
    bool quoted = false;
    std::string text;
};

// Tells only a string from a bare word; an unquoted value is passed on unchecked, and want_string
// or want_u32 then decides whether its kind suits the field.
bool parse_header_value(std::string_view raw, HeaderValue& v, std::string& problem) {
    if (raw.empty()) {
        problem = "missing value";
        return false;
    }
    if (raw.front() != '"') {
        v.quoted = false;
        v.text = std::string(raw);
        return true;
    }
    // The length test is for a lone '"', which is both the first and the last character.
    if (raw.size() < 2 || raw.back() != '"') {
        problem = "unterminated string: a quoted value ends with '\"' at the end of the line";
        return false;
    }
    std::string_view inner = raw.substr(1, raw.size() - 2);
    if (inner.find('"') != std::string_view::npos) {
        problem = "a '\"' inside a quoted value must be written as \\u0022";
        return false;
    }
    int column;
    v.quoted = true;
    return decode_text(inner, v.text, problem, column);
}

// Checks the form alone: month at 0 to 2, day at 4 and 5, year at 7 to 10, with blanks between.
// "Feb 39 2016" passes here; read_header catches it when it compares the text with the date of
// build_time.
bool valid_date_text(std::string_view s) {
    if (s.size() != 11 || s[3] != ' ' || s[6] != ' ') return false;
    if (std::find(std::begin(month_names), std::end(month_names), s.substr(0, 3)) == std::end(month_names))
        return false;
    if (!(s[4] == ' ' || (s[4] >= '1' && s[4] <= '3')) || s[5] < '0' || s[5] > '9') return false;
    return std::all_of(s.begin() + 7, s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Bytes from 0x80 up fail whether char is signed, being negative, or unsigned, being over 0x7E. An
// empty text passes, so the callers test for that themselves.
bool printable_ascii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

}  // namespace

// Works in three stages: each line by itself, then missing fields and the tag against the name,
// then the stamps against each other. A later stage compares values only when those it needs were
// read cleanly, so one mistake does not set off further reports. Values may be stored in `src`
// despite an error; callers go by the error count.
void detail::read_header(const std::string& file, const std::string& folder, std::string_view content,
                         CatalogSource& src, Diagnostics& diags) {
    const int errors_before = diags.errors();
    std::map<std::string, int> seen;  // key -> line
    bool name_read = false, tag_read = false;
    auto lines = split_lines(without_bom(file, content, diags));
    for (size_t i = 0; i < lines.size(); ++i) {
        const int lineno = static_cast<int>(i) + 1;
        std::string_view line = lines[i];
        std::string problem;
        int column;
        if (!check_raw_line(line, problem, column)) {
            diags.error(file, lineno, problem);
            continue;
        }
        if (is_blank_or_comment(line)) continue;
        size_t sp = line.find(' ');
        std::string key(line.substr(0, sp));
        std::string_view rest = sp == std::string_view::npos ? std::string_view{} : line.substr(sp);
        // With nothing but blanks, find_first_not_of gives npos; the min turns that into removing
        // all of them, and the value is then reported as missing.
        rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
        HeaderValue v;
        if (!parse_header_value(rest, v, problem)) {
            diags.error(file, lineno, "'" + key + "': " + problem);
            continue;
        }
        static const char* const keys[] = {"name",      "tag",        "build_date", "build_time",
                                           "file_time", "build_unit", "area_path"};
        if (std::find_if(std::begin(keys), std::end(keys), [&](const char* k) { return key == k; }) == std::end(keys)) {
            diags.error(file, lineno, "unknown header field '" + key + "'");
            continue;
        }
        if (auto it = seen.find(key); it != seen.end()) {
            diags.error(file, lineno,
                        "header field '" + key + "' repeated (first at line " + std::to_string(it->second) + ")");
            continue;
        }
        // Marked before the value is checked, so a field with a value of the wrong kind is not
        // reported as missing too.
        seen[key] = lineno;

        auto want_string = [&]() {
            if (!v.quoted) diags.error(file, lineno, "'" + key + "' takes a quoted string");
            return v.quoted;
        };
        // Leaves `out` as it was on failure. Most callers drop the result, since the reported
        // error already stops the stamp checks below.
        auto want_u32 = [&](uint32_t& out) {
            uint64_t n = 0;
            if (v.quoted || !parse_header_number(v.text, n) || n > 0xFFFFFFFFu) {
                diags.error(file, lineno,
                            "'" + key + "' must be a 32-bit unsigned number, decimal (no leading zero) or 0x hex, not '" +
                                v.text + "'");
                return false;
            }
            out = static_cast<uint32_t>(n);
            return true;
        };

        if (key == "name") {
            if (!want_string()) continue;
            if (v.text.empty() || v.text.size() > max_name_length || !printable_ascii(v.text))
                diags.error(file, lineno,
                            "name '" + v.text + "' must be 1 to " + std::to_string(max_name_length) +
                                " printable ASCII characters, so that a NUL follows it in the 12-byte field");
            else if (v.text != folder)
                diags.error(file, lineno, "name '" + v.text + "' differs from the folder name '" + folder + "'");
            else name_read = true;
            src.name = v.text;
        } else if (key == "tag") {
            tag_read = want_u32(src.tag);
        } else if (key == "build_date") {
            if (!want_string()) continue;
            if (!valid_date_text(v.text))
                diags.error(file, lineno,
                            "build_date '" + v.text +
                                "' must read like \"Aug  9 2016\" (month, day padded with a blank, year)");
            src.stamps.build_date = v.text;
        } else if (key == "build_time") {
            want_u32(src.stamps.build_time);
        } else if (key == "file_time") {
            want_u32(src.stamps.file_time);
        } else if (key == "build_unit" || key == "area_path") {
            if (!want_string()) continue;
            if (v.text.empty() || !printable_ascii(v.text))
                diags.error(file, lineno, "'" + key + "' must be printable ASCII");
            (key == "build_unit" ? src.stamps.build_unit : src.stamps.area_path) = v.text;
        }
    }
    for (const char* k : {"name", "tag", "build_date", "build_time", "file_time", "build_unit", "area_path"})
        if (!seen.count(k)) diags.error(file, 0, std::string("missing header field '") + k + "'");
    // Compared only when both were read well: a misspelled name would make a correct tag look
    // wrong.
    if (name_read && tag_read && src.tag != catalog_tag(src.name)) {
        char buf[160];
        std::snprintf(buf, sizeof buf, "tag 0x%08X is not the FNV-1a hash of the name '%s', 0x%08X",
                      static_cast<unsigned>(src.tag), src.name.c_str(), static_cast<unsigned>(catalog_tag(src.name)));
        diags.error(file, seen["tag"], buf);
    }
    // With no error, each field was seen, so the stamps are all set and the lookups in `seen` find
    // real lines. All of these times must fall on the day that build_date names.
    if (diags.errors() == errors_before) {
        const Stamps& s = src.stamps;
        if (s.file_time < s.build_time) diags.error(file, seen["file_time"], "file_time lies before build_time");
        if (date_text(s.build_time) != s.build_date)
            diags.error(file, seen["build_time"],
                        "build_time falls on \"" + date_text(s.build_time) + "\", not on build_date");
        if (date_text(s.file_time) != s.build_date)
            diags.error(file, seen["file_time"],
                        "file_time falls on \"" + date_text(s.file_time) + "\", not on build_date");
    }
}

// The day is that of UTC, so the result does not depend on the machine's time zone. %2d pads the
// day with a blank, as build_date is written: 0 gives "Jan  1 1970".
std::string date_text(uint32_t seconds) {
    std::time_t t = seconds;
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%s %2d %04d", month_names[tm.tm_mon], tm.tm_mday, tm.tm_year + 1900);
    return buf;
}

// 32-bit FNV-1a: xor first, then multiply, wrapping modulo 2^32. Taking the bytes as unsigned
// keeps those from 0x80 up from being sign-extended into the upper bits. An empty name gives the
// start value.
uint32_t catalog_tag(std::string_view name) {
    uint32_t h = 0x811C9DC5u;
    for (unsigned char c : name) h = (h ^ c) * 0x01000193u;
    return h;
}

// Sets the two times and the date together so that they pass read_header's checks; build_unit and
// area_path stay as they are.
void override_stamps(Stamps& s, uint32_t build_time) {
    // The build date names the day of both times (the header's rule): a
    // build in the day's last seconds gets the day's last second as its file
    // time rather than one on the next day.
    constexpr uint64_t day = 86400;
    // Computed in 64 bits, since `day` is that wide. For build_time 86390 it is 86390 - 86390 +
    // 86400 - 1 = 86399, so a delay of more than 9 seconds is cut to 86399.
    const uint64_t last_second = build_time - build_time % day + day - 1;
    s.build_time = build_time;
    // On the last day that 32 bits can hold, the day's end lies beyond UINT32_MAX; the third bound
    // keeps the cast from wrapping to a time before the build.
    s.file_time =
        static_cast<uint32_t>(std::min({uint64_t{build_time} + file_time_delay, last_second, uint64_t{UINT32_MAX}}));
    s.build_date = date_text(build_time);
}

}  // namespace txc
