/*
 * Turns a catalog, a header of named fields plus one file of numbered messages per group, into a
 * CatalogSource, and reports problems to Diagnostics by file and line. read_catalog takes the
 * files from a folder and parse_catalog from memory; both sort them by kind_of and feed a Reader,
 * header first, then the groups in rising order, until finish hands over the result. read_header
 * and read_group share the line splitting, the raw byte checks and decode_text. Success is judged
 * by comparing the error count before and after a step, so a new check must report to Diagnostics
 * to count.
 */
#include "source/source.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <map>

#include "common/atomic_file.h"
#include "source/stamp_time.h"

namespace fs = std::filesystem;

namespace txc {

namespace {

// Indexed by tm_mon (0 for January) in date_text and searched by valid_date_text, so both the
// order and the spelling matter.
const char* const month_names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};


// Splits a file into lines; a final line without a line feed still counts.
// A carriage return before the line feed is kept, so that it is reported.
std::vector<std::string_view> split_lines(std::string_view s) {
    std::vector<std::string_view> lines;
    size_t pos = 0;
    // When the last line has no line feed, nl + 1 steps past the end and the loop stops. When the
    // content ends with one, pos equals the size and no empty line is added.
    while (pos < s.size()) {
        size_t nl = s.find('\n', pos);
        if (nl == std::string_view::npos) nl = s.size();
        lines.push_back(s.substr(pos, nl - pos));
        pos = nl + 1;
    }
    return lines;
}

// A number as a group file writes it: decimal, an optional minus sign and
// no leading zero ("0x64", "0100", "+5" and "-0" are refused).
bool parse_decimal(std::string_view s, long long& value) {
    // The sign is set aside for the digit checks alone; from_chars below gets the whole of s and
    // reads the minus itself.
    std::string_view digits = s.substr(!s.empty() && s[0] == '-' ? 1 : 0);
    // Refuses "" and "-", which have no digits. The limit of 18 digits keeps the value below
    // 10^18, inside the range of a long long.
    if (digits.empty() || digits.size() > 18 || (digits[0] == '0' && (digits.size() > 1 || s[0] == '-'))) return false;
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    return ec == std::errc() && end == s.data() + s.size();
}

bool hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A header number: decimal as above, or "0x" and hex digits.
bool parse_header_number(std::string_view s, uint64_t& value) {
    // A bare "0x" is too short for this branch and falls through to parse_decimal, which refuses
    // it for its leading zero; "0X1F" ends the same way.
    if (s.size() > 2 && s[0] == '0' && s[1] == 'x') {
        std::string_view hex = s.substr(2);
        // Sixteen hex digits fill 64 bits exactly, so no accepted value overflows. The narrower
        // 32-bit limit is set by read_header.
        if (hex.size() > 16 || !std::all_of(hex.begin(), hex.end(), hex_digit)) return false;
        auto [end, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), value, 16);
        return ec == std::errc() && end == hex.data() + hex.size();
    }
    long long n;
    // n has a value only after parse_decimal succeeds, so the sign must be tested second.
    if (!parse_decimal(s, n) || n < 0) return false;
    value = static_cast<uint64_t>(n);
    return true;
}

// A byte order mark opening a file is reported, and the rest is read as if
// it were not there, so that it gives no further errors.
std::string_view without_bom(const std::string& file, std::string_view content, Diagnostics& diags) {
    // substr clamps to the length, so content shorter than three bytes is compared as it is and
    // returned unchanged.
    if (content.substr(0, 3) != "\xEF\xBB\xBF") return content;
    diags.error(file, 1, "the file begins with a byte order mark (U+FEFF): save it as UTF-8 without one");
    return content.substr(3);
}

// Looks at the first byte alone: a line of blanks, or a '#' after a blank, counts as content. Both
// readers call this after check_raw_line, so comments must keep to the same byte rules as other
// lines.
bool is_blank_or_comment(std::string_view line) {
    return line.empty() || line[0] == '#';
}

// Problems with the raw bytes of a line, before any escape is read.
bool check_raw_line(std::string_view line, std::string& problem, int& column) {
    size_t offset;
    // UTF-8 is checked over the whole line first, so a bad sequence is reported ahead of a control
    // character that stands before it.
    if (!valid_utf8(line, offset, problem)) {
        column = static_cast<int>(offset) + 1;
        return false;
    }
    for (size_t i = 0; i < line.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(line[i]);
        // Bytes from 0x80 up pass, having been checked as UTF-8 above. The carriage return of a CR
        // LF ending, which split_lines keeps, is caught here as 0x0D.
        if (c < 0x20 || c == 0x7F) {
            char buf[80];
            std::snprintf(buf, sizeof buf, "raw control character 0x%02X: write it as \\u%04X", c, c);
            problem = buf;
            column = static_cast<int>(i) + 1;
            return false;
        }
    }
    return true;
}

// Writes one code point as one to three bytes: U+00E9 becomes C3 A9 and U+20AC becomes E2 82 AC.
// No four-byte form is needed, because decode_text passes the value of four hex digits, at most
// 0xFFFF, with zero and the surrogates already refused.
void append_utf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Reads a header value: a quoted string (with the text escapes) or a number.
struct HeaderValue {
    // Kept beside the text so that read_header can tell a quoted "12" from a bare 12 and refuse
    // the kind a field does not take.
    bool quoted = false;
    std::string text;
};

// Fills v with either the bare text, still unparsed, or the decoded inside of the quotes. raw must
// come without leading blanks, since its first byte alone tells a string from a number.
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
    // The length test covers a lone quote, which would otherwise serve as its own closing one. A
    // blank after the closing quote also ends here.
    if (raw.size() < 2 || raw.back() != '"') {
        problem = "unterminated string: a quoted value ends with '\"' at the end of the line";
        return false;
    }
    std::string_view inner = raw.substr(1, raw.size() - 2);
    // Searched before decoding, so a quote written as an escape passes and a raw one does not.
    if (inner.find('"') != std::string_view::npos) {
        problem = "a '\"' inside a quoted value must be written as \\u0022";
        return false;
    }
    // decode_text needs a place for the column, but header errors name the field instead.
    int column;
    v.quoted = true;
    return decode_text(inner, v.text, problem, column);
}

// Checks the shape of "Aug  9 2016": month in bytes 0 to 2, day in 4 and 5, year in 7 to 10. "Feb
// 30 2016" passes here and is caught in read_header, which compares the date with the one
// date_text makes from build_time.
bool valid_date_text(std::string_view s) {
    // The length comes first because the fixed indexes here and below rely on it.
    if (s.size() != 11 || s[3] != ' ' || s[6] != ' ') return false;
    if (std::find(std::begin(month_names), std::end(month_names), s.substr(0, 3)) == std::end(month_names))
        return false;
    if (!(s[4] == ' ' || (s[4] >= '1' && s[4] <= '3')) || s[5] < '0' || s[5] > '9') return false;
    return std::all_of(s.begin() + 7, s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// True for an empty string, so callers that need a value test for that themselves.
bool printable_ascii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

// Stores the fields line by line, then runs the checks that need several of them. src may be
// partly filled after an error, so callers compare the error count before relying on it.
void read_header(const std::string& file, const std::string& folder, std::string_view content, CatalogSource& src,
                 Diagnostics& diags) {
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
        // With no blank in the line, sp is npos: the key is the whole line and rest is empty,
        // which parse_header_value reports as a missing value.
        std::string key(line.substr(0, sp));
        std::string_view rest = sp == std::string_view::npos ? std::string_view{} : line.substr(sp);
        // find_first_not_of gives npos when nothing but blanks is left; min turns that into
        // removing them all.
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
        // Recorded before the value is checked, so a field refused below is not also reported as
        // missing.
        seen[key] = lineno;

        auto want_string = [&]() {
            if (!v.quoted) diags.error(file, lineno, "'" + key + "' takes a quoted string");
            return v.quoted;
        };
        // Reads 64 bits and then applies the limit, so 0x100000000 is refused rather than cut down
        // to 0. On failure out keeps its old value.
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
            // Stored even when refused above; name_read, not this field, says whether the name may
            // be checked against the tag.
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
            // The returned flag is not needed: a refused number has raised the error count, which
            // keeps the comparisons at the end from running.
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
    // A refused name or tag has its own error already, and comparing it with the hash would add a
    // second, misleading one.
    if (name_read && tag_read && src.tag != catalog_tag(src.name)) {
        char buf[160];
        std::snprintf(buf, sizeof buf, "tag 0x%08X is not the FNV-1a hash of the name '%s', 0x%08X",
                      static_cast<unsigned>(src.tag), src.name.c_str(), static_cast<unsigned>(catalog_tag(src.name)));
        diags.error(file, seen["tag"], buf);
    }
    // These checks compare fields with each other, so they wait for a header without errors. Each
    // field is then present and stored, and the seen lookups give real line numbers.
    if (diags.errors() == errors_before) {
        const Stamps& s = src.stamps;
        if (s.file_time < s.build_time) diags.error(file, seen["file_time"], "file_time lies before build_time");
        if (date_text(s.build_time) != s.build_date)
            diags.error(file, seen["build_time"],
                        "build_time falls on \"" + date_text(s.build_time) + "\", not on build_date");
        // Together with the check above, this puts both times on the same UTC day; a pair that
        // straddles midnight is refused. override_stamps keeps to the same rule.
        if (date_text(s.file_time) != s.build_date)
            diags.error(file, seen["file_time"],
                        "file_time falls on \"" + date_text(s.file_time) + "\", not on build_date");
    }
}

// Reads one group file into `out`; returns whether it read without error.
bool read_group(const std::string& file, int file_group, std::string_view content, std::vector<Message>& out,
                Diagnostics& diags) {
    // Messages decoded before a bad line stay in out, so the caller must go by the returned value
    // and not by what out holds.
    const int errors_before = diags.errors();
    const FileName file_name(file);
    // -1 means that no group line has been met. The first line that passes the byte checks and is
    // neither blank nor a comment replaces it, good or bad, so a missing group line is reported
    // once.
    int group = -1;
    std::map<int, int> lines_of;  // number -> line
    auto lines = split_lines(without_bom(file, content, diags));
    for (size_t i = 0; i < lines.size(); ++i) {
        const int lineno = static_cast<int>(i) + 1;
        std::string_view line = lines[i];
        std::string problem;
        int column;
        if (!check_raw_line(line, problem, column)) {
            diags.error(file, lineno, "column " + std::to_string(column) + ": " + problem);
            continue;
        }
        if (is_blank_or_comment(line)) continue;
        if (line.substr(0, 6) == "group ") {
            long long g;
            if (group >= 0) {
                diags.error(file, lineno, "a second 'group' line: a group file holds one group");
            } else if (!parse_decimal(line.substr(6), g) || g < 0 || g > max_group) {
                diags.error(file, lineno,
                            "group '" + std::string(line.substr(6)) + "' must be a number from " + group_range_text() +
                                ", in decimal without leading zeros");
                group = file_group;  // keep reading the messages
            } else if (g != file_group) {
                diags.error(file, lineno,
                            "this file holds group " + std::to_string(g) + " but is named for group " +
                                std::to_string(file_group));
                group = file_group;
            } else {
                group = static_cast<int>(g);
            }
            continue;
        }
        if (group < 0) {
            diags.error(file, lineno, "the first line of a group file must be 'group N'");
            // Goes on under the number in the file's name, so that the remaining messages are
            // still checked.
            group = file_group;
        }
        size_t sp = line.find(' ');
        std::string_view num = line.substr(0, sp);
        long long n;
        if (!parse_decimal(num, n)) {
            diags.error(file, lineno,
                        "a message line is 'NUMBER TEXT'; '" + std::string(num) +
                            "' is not a number (numbers are decimal, without leading zeros)");
            continue;
        }
        if (n < min_message || n > max_message) {
            diags.error(file, lineno, "message number " + std::to_string(n) + " lies outside " + message_range_text());
            continue;
        }
        // emplace leaves an existing entry alone, so a third definition is also reported against
        // the first. The number is claimed before the text is decoded and stays claimed when the
        // text is refused.
        if (auto [it, fresh] = lines_of.emplace(static_cast<int>(n), lineno); !fresh) {
            diags.error(file, lineno,
                        "message " + std::to_string(group) + "." + std::to_string(n) + " is already defined at line " +
                            std::to_string(it->second));
            continue;
        }
        Message m;
        m.group = group;
        m.number = static_cast<int>(n);
        m.file = file_name;
        m.line = lineno;
        // The first blank ends the number and belongs to neither side; further blanks are part of
        // the text. Without a blank the message keeps an empty text.
        if (sp != std::string_view::npos) {
            std::string_view raw = line.substr(sp + 1);
            if (raw.empty() || raw.back() == ' ') {
                diags.error(file, lineno,
                            "trailing blank: write a text's last blank as \\s (an empty text is the number alone)");
                continue;
            }
            if (!decode_text(raw, m.text, problem, column)) {
                diags.error(file, lineno,
                            "column " + std::to_string(column + static_cast<int>(sp) + 1) + ": " + problem);
                continue;
            }
        }
        out.push_back(std::move(m));
    }
    // An empty result is reported only when nothing else was: if all messages were refused, their
    // own errors explain it.
    if (group < 0) diags.error(file, 0, "the group file holds no 'group N' line");
    else if (out.empty() && diags.errors() == errors_before) diags.error(file, 0, "the group file holds no messages");
    return diags.errors() == errors_before;
}

// What a file of a catalog folder is, by its name.
enum class FileKind {
    header,  // catalog.txt
    group,   // NNN.txt
    wrong,   // named almost like one of those: reported
    other,   // anything else (notes, a glossary): not the source's
};

// group has a meaning when the result is FileKind::group, and problem when it is FileKind::wrong.
// "notes.md" is other, while "notes.txt" and a bare "054" are wrong, because they come close
// enough to a source file's name to be a slip.
FileKind kind_of(const std::string& name, int& group, std::string& problem) {
    if (name == "catalog.txt") return FileKind::header;
    const size_t dot = name.rfind('.');
    const std::string stem = name.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    // Lower case makes "054.TXT" a near miss to report instead of a file to pass over; the last
    // comparison still uses the name as it is spelt.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const bool digits = !stem.empty() &&
                        std::all_of(stem.begin(), stem.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (digits && ext != "txt" && dot != std::string::npos) return FileKind::other;  // "054.bak", kept aside
    if (!digits) {
        if (ext != "txt") return FileKind::other;
        std::string lower = stem;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        problem = lower == "catalog" ? "not the catalog header: the header is named catalog.txt"
                                     : "not a group file: group files are named by their group number, " +
                                           group_range_text() + " (054.txt)";
        return FileKind::wrong;
    }
    long long g = -1;
    // A stem of more than five digits is not converted, leaves g at -1 and is reported as out of
    // range.
    if (stem.size() <= 5) std::from_chars(stem.data(), stem.data() + stem.size(), g);
    if (g < 0 || g > max_group) {
        problem = "not a group file: group numbers run from " + group_range_text();
        return FileKind::wrong;
    }
    group = static_cast<int>(g);
    // Writing the number back catches wrong padding and wrong case at once: "54.txt" gives 54,
    // whose file is 054.txt. Each group thus has one accepted name.
    if (name != group_file_name(group)) {
        problem = "not a group file: the file of group " + std::to_string(group) + " is named " + group_file_name(group);
        return FileKind::wrong;
    }
    return FileKind::group;
}

// Why a file of a catalog folder cannot be read as one, or "" when it can
// be opened for reading: folders, links to nothing and special files (a
// FIFO would never end, a device never stop) are told apart, and never opened.
std::string unreadable(const fs::path& path) {
    std::error_code ec;
    // status follows symbolic links, so a link to a regular file is accepted.
    const fs::file_status st = fs::status(path, ec);
    // A missing target is let through, so that symlink_status below, which looks at the link
    // itself, can tell a dangling link from no file at all.
    if (ec && ec != std::errc::no_such_file_or_directory) {
        if (ec == std::errc::too_many_symbolic_link_levels) return "cannot read the file: a symbolic link loop";
        return "cannot read the file: " + ec.message();
    }
    if (st.type() == fs::file_type::not_found)
        return fs::is_symlink(fs::symlink_status(path, ec)) ? "cannot read the file: a symbolic link to nothing"
                                                            : "cannot read the file: there is none";
    if (st.type() == fs::file_type::directory) return "a folder where a file is expected";
    if (st.type() != fs::file_type::regular) return "not a regular file: a source file is a plain file";
    return "";
}

// Collects a catalog source file by file: the header, then the group files
// in the order of their groups.
class Reader {
public:
    Reader(std::string folder, Diagnostics& diags) : folder_(std::move(folder)), diags_(diags) {
        // Errors count from here on, so the Reader must be built before the steps whose errors
        // belong in the result. Both callers build it before they sort the files by name.
        errors_before_ = diags.errors();
    }

    void header(const std::string& path, std::string_view content) {
        const int before = diags_.errors();
        read_header(path, folder_, content, result_.source, diags_);
        // Compares against the count at the start of this call, so earlier errors, such as a badly
        // named file, do not affect it.
        result_.header_clean = diags_.errors() == before;
        have_header_ = true;
    }

    // The header is there but could not be read (reported already).
    void header_unreadable() { have_header_ = true; }

    void group(const std::string& path, int g, std::string_view content) {
        // Repeated message numbers are looked for within one file, so a group must come from a
        // single file; otherwise two files could both define message 5.1 unnoticed.
        if (auto it = held_.find(g); it != held_.end()) {
            diags_.error(path, 0, "group " + std::to_string(g) + " is also held by " + it->second);
            return;
        }
        // Claimed before the file is read, so a second file for the group is refused even when
        // this one fails.
        held_.emplace(g, path);
        std::vector<Message> messages;
        // A file counts whole or not at all: one error drops all its messages. As the callers go
        // through the groups in rising order, the list ends up in group order, and in line order
        // within a group.
        if (read_group(path, g, content, messages, diags_))
            for (Message& m : messages) result_.source.messages.push_back(std::move(m));
    }

    // Call it last and once, because it moves the result out of the Reader. The error total
    // includes what the caller reported to the same Diagnostics since construction.
    SourceRead finish(const std::string& header_path) {
        if (!have_header_)
            diags_.error(header_path, 0, "cannot read the catalog header: the folder holds no catalog.txt");
        if (result_.source.messages.empty() && diags_.errors() == errors_before_)
            diags_.error(folder_, 0, "the catalog holds no messages");
        result_.errors = diags_.errors() - errors_before_;
        return std::move(result_);
    }

private:
    std::string folder_;
    Diagnostics& diags_;
    int errors_before_ = 0;
    // True once a catalog.txt was found, read or not, so that finish does not also report it as
    // absent.
    bool have_header_ = false;
    // Group number to the path of the file that claimed it.
    std::map<int, std::string> held_;
    SourceRead result_;
};

}  // namespace

// Stops at the first bad sequence, with offset at its lead byte. offset also moves while the text
// is good, so it has a meaning only after false.
bool valid_utf8(std::string_view s, size_t& offset, std::string& problem) {
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        int len;
        // min is the smallest code point that needs len bytes. Anything lower is overlong, such as
        // E0 80 80, which decodes to 0.
        unsigned cp, min;
        // The gaps between these ranges are bytes that cannot lead: 80 to BF are continuation
        // bytes, C0 and C1 could only spell ASCII, and F5 upwards would pass U+10FFFF.
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2, cp = c & 0x1F, min = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3, cp = c & 0x0F, min = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4, cp = c & 0x07, min = 0x10000;
        } else {
            offset = i;
            problem = (c == 0xC0 || c == 0xC1) ? "overlong UTF-8 sequence" : "invalid UTF-8 byte";
            return false;
        }
        // Must come before the loop below, which reads up to s[i + len - 1].
        if (i + len > s.size()) {
            offset = i;
            problem = "truncated UTF-8 sequence";
            return false;
        }
        for (int k = 1; k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) {
                offset = i;
                problem = "truncated UTF-8 sequence";
                return false;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        offset = i;
        if (cp < min) {
            problem = "overlong UTF-8 sequence";
            return false;
        }
        // ED A0 80 is well formed by its bits but gives 0xD800, half of a UTF-16 pair and not a
        // character.
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            problem = "UTF-8 encoded surrogate";
            return false;
        }
        // The lead byte F4 reaches past the last code point: F4 90 80 80 gives 0x110000.
        if (cp > 0x10FFFF) {
            problem = "UTF-8 sequence beyond U+10FFFF";
            return false;
        }
        i += len;
    }
    return true;
}

// On failure column is the backslash of the bad escape, counted in bytes from 1, and out holds
// what was decoded before it. Without any escape column is not set, so read it only after false.
bool decode_text(std::string_view raw, std::string& out, std::string& problem, int& column) {
    out.clear();
    out.reserve(raw.size());  // a text never decodes to more bytes than it is written with
    for (size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (c != '\\') {
            out += c;
            continue;
        }
        column = static_cast<int>(i) + 1;
        if (i + 1 >= raw.size()) {
            problem = "a lone '\\' ends the text: write a backslash as \\\\";
            return false;
        }
        char e = raw[++i];
        if (e == '\\') {
            out += '\\';
        } else if (e == 's') {
            out += ' ';
        } else if (e == 'u') {
            unsigned cp = 0;
            // i stands on the 'u', so i + 1 is at most raw.size() and substr gives a short or
            // empty view near the end instead of throwing. The length test below refuses it.
            std::string_view hex = raw.substr(i + 1, 4);
            auto [end, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), cp, 16);
            // from_chars stops at the first character that is not a hex digit, so "12G4" is
            // refused by the test on end.
            if (hex.size() != 4 || ec != std::errc() || end != hex.data() + 4) {
                problem = "\\u takes four hex digits";
                return false;
            }
            if (cp == 0) {
                problem = "\\u0000: a text cannot hold a NUL";
                return false;
            }
            if (cp >= 0xD800 && cp <= 0xDFFF) {
                problem = "\\u" + std::string(hex) + " is a surrogate, not a character";
                return false;
            }
            append_utf8(out, cp);
            // Leaves i on the last hex digit; the loop's own step moves past it.
            i += 4;
        } else {
            problem = std::string("unknown escape '\\") + e + "' (the escapes are \\\\, \\s and \\uXXXX)";
            return false;
        }
    }
    return true;
}

// The reverse of decode_text: for a text without a NUL, decoding the result gives the text back.
// Bytes from 0x80 up are copied, so UTF-8 stays readable.
std::string encode_text(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\\') {
            out += "\\\\";
        } else if (c == ' ' && i + 1 == text.size()) {
            out += "\\s";
        } else if (c < 0x20 || c == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04X", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Gives the UTC day in the form valid_date_text accepts, the day padded with a blank: 0 gives "Jan
// 1 1970". read_header compares the result byte for byte, so the format must not drift.
std::string date_text(uint32_t seconds) {
    std::time_t t = seconds;
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%s %2d %04d", month_names[tm.tm_mon], tm.tm_mday, tm.tm_year + 1900);
    return buf;
}

std::string group_range_text() {
    return "0 to " + std::to_string(max_group);
}

std::string message_range_text() {
    return std::to_string(min_message) + " to " + std::to_string(max_message);
}

// 32-bit FNV-1a: xor the byte in first, then multiply, with the product wrapping modulo 2^32.
// Swapping the two steps would change the tags and make read_header refuse existing catalogs.
uint32_t catalog_tag(std::string_view name) {
    uint32_t h = 0x811C9DC5u;
    for (unsigned char c : name) h = (h ^ c) * 0x01000193u;
    return h;
}

std::string catalog_folder_name(const fs::path& dir) {
    fs::path d = dir;
    if (d.filename().empty()) d = d.parent_path();  // "catalogs/txc004en/"
    const std::string name = d.filename().string();
    // "." and ".." do not name the folder, so the real path is looked up; if that fails, the name
    // is returned as it was given.
    if (name == "." || name == ".." || name.empty()) {
        std::error_code ec;
        const fs::path real = fs::canonical(d.empty() ? fs::path(".") : d, ec);
        if (!ec) return real.filename().string();
    }
    return name;
}

// Pads to at least three digits: 7 gives "007.txt". kind_of accepts a group file only under this
// exact name.
std::string group_file_name(int group) {
    char name[16];
    std::snprintf(name, sizeof name, "%03d.txt", group);
    return name;
}

// Reads the header alone and leaves the group files untouched. After any error the result is
// nullopt, so a caller does not see a half-filled source.
std::optional<CatalogSource> read_catalog_header(const fs::path& dir, Diagnostics& diags) {
    const int errors_before = diags.errors();
    CatalogSource src;
    src.dir = dir;
    const fs::path header = dir / "catalog.txt";
    std::string content;
    if (std::string why = unreadable(header); !why.empty()) {
        diags.error(header.string(), 0, why + " (the catalog header)");
        return std::nullopt;
    }
    if (!read_file(header, content)) {
        diags.error(header.string(), 0, "cannot read the catalog header");
        return std::nullopt;
    }
    read_header(header.string(), catalog_folder_name(dir), content, src, diags);
    if (diags.errors() != errors_before) return std::nullopt;
    return src;
}

void override_stamps(Stamps& s, uint32_t build_time) {
    // The build date names the day of both times (the header's rule): a
    // build in the day's last seconds gets the day's last second as its file
    // time rather than one on the next day.
    constexpr uint64_t day = 86400;
    // Rounds down to midnight UTC and adds a day less one second: 86390 gives 0 + 86400 - 1 =
    // 86399. The 64-bit day keeps the sum from wrapping on the last day a uint32_t can reach.
    const uint64_t last_second = build_time - build_time % day + day - 1;
    s.build_time = build_time;
    // The 64-bit sum cannot wrap, and the smallest of the three bounds fits the 32-bit field.
    // UINT32_MAX matters on that last day, whose final second lies beyond it.
    s.file_time =
        static_cast<uint32_t>(std::min({uint64_t{build_time} + file_time_delay, last_second, uint64_t{UINT32_MAX}}));
    s.build_date = date_text(build_time);
}

// Works on files already in memory. The pointers kept here point into files, which stays unchanged
// throughout the call.
SourceRead parse_catalog(const std::string& folder, const std::vector<SourceFile>& files, Diagnostics& diags) {
    Reader reader(folder, diags);
    const SourceFile* header = nullptr;
    std::vector<std::pair<int, const SourceFile*>> groups;
    for (const SourceFile& f : files) {
        int g = -1;
        std::string problem;
        switch (kind_of(fs::path(f.path).filename().string(), g, problem)) {
            case FileKind::header:
                if (header) diags.error(f.path, 0, "a second catalog header: the first is " + header->path);
                else header = &f;
                break;
            case FileKind::group: groups.emplace_back(g, &f); break;
            case FileKind::wrong: diags.error(f.path, 0, problem); break;
            case FileKind::other:
                // Reported here, whereas read_catalog passes over such names: a folder may hold
                // notes, but a file handed in explicitly is expected to belong to the source.
                diags.error(f.path, 0,
                            "not a group file: group files are named by their group number, " + group_range_text() +
                                " (054.txt)");
                break;
        }
    }
    if (header) reader.header(header->path, header->content);
    // Stable, so of two files for one group the one given first is read and Reader::group reports
    // the later one.
    std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [g, f] : groups) reader.group(f->path, g, f->content);
    return reader.finish(folder + "/catalog.txt");
}

SourceRead read_catalog(const fs::path& dir, Diagnostics& diags) {
    const std::string folder = catalog_folder_name(dir);
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        diags.error(dir.string(), 0, fs::exists(dir, ec) ? "not a catalog folder" : "no such catalog folder");
        SourceRead none;
        // Set by hand, because no Reader exists yet to count the error reported above.
        none.errors = 1;
        return none;
    }
    Reader reader(folder, diags);
    fs::path header;
    std::vector<std::pair<int, fs::path>> groups;
    std::vector<fs::directory_entry> entries;
    fs::directory_iterator it(dir, ec);
    if (ec) diags.error(dir.string(), 0, "cannot list the catalog folder: " + ec.message());
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) entries.push_back(*it);
    // A directory is listed in no fixed order; sorting makes the errors come out in the same order
    // on each run.
    std::sort(entries.begin(), entries.end());
    for (const fs::directory_entry& entry : entries) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name[0] == '.') continue;
        int g = -1;
        std::string problem;
        const FileKind kind = kind_of(name, g, problem);
        if (kind == FileKind::other) continue;
        if (kind == FileKind::wrong) {
            diags.error(entry.path().string(), 0, problem);
            continue;
        }
        if (std::string why = unreadable(entry.path()); !why.empty()) {
            diags.error(entry.path().string(), 0, kind == FileKind::header ? why + " (the catalog header)" : why);
            continue;
        }
        if (kind == FileKind::header) header = entry.path();
        else groups.emplace_back(g, entry.path());
    }
    // One file in memory at a time.
    std::string content;
    auto read = [&](const fs::path& p) {
        // Cleared first, so that an errno left by an earlier call is not given as the reason; if
        // it is still 0 after a failure, the message goes without one.
        errno = 0;
        if (read_file(p, content)) return true;
        // Saved before the message is built, since later calls may change errno.
        const int e = errno;
        diags.error(p.string(), 0,
                    std::string("cannot read the file") + (e ? std::string(": ") + std::strerror(e) : ""));
        return false;
    };
    if (!header.empty()) {
        if (read(header)) reader.header(header.string(), content);
        else reader.header_unreadable();
    } else if (fs::symlink_status(dir / "catalog.txt", ec).type() != fs::file_type::not_found) {
        reader.header_unreadable();  // reported above
    }
    std::sort(groups.begin(), groups.end());
    for (const auto& [g, p] : groups)
        if (read(p)) reader.group(p.string(), g, content);
    SourceRead result = reader.finish((dir / "catalog.txt").string());
    result.source.dir = dir;
    return result;
}

}  // namespace txc
