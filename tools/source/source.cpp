#include "source.h"

#include "atomic_file.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <map>

namespace fs = std::filesystem;

namespace txc {

namespace {

const char* const month_names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};


// Splits a file into lines; a final line without a line feed still counts.
// A carriage return before the line feed is kept, so that it is reported.
std::vector<std::string_view> split_lines(std::string_view s) {
    std::vector<std::string_view> lines;
    size_t pos = 0;
    while (pos < s.size()) {
        size_t nl = s.find('\n', pos);
        if (nl == std::string_view::npos) nl = s.size();
        lines.push_back(s.substr(pos, nl - pos));
        pos = nl + 1;
    }
    return lines;
}

template <typename Int>
bool parse_int(std::string_view s, Int& value) {
    if (s.empty()) return false;
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s.remove_prefix(2);
        base = 16;
    }
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, base);
    return ec == std::errc() && end == s.data() + s.size();
}

// The folder's own name, also when the path ends in a slash.
std::string folder_name(const fs::path& dir) {
    fs::path d = dir;
    if (d.filename().empty()) d = d.parent_path();
    return d.filename().string();
}

bool is_blank_or_comment(std::string_view line) {
    return line.empty() || line[0] == '#';
}

// Problems with the raw bytes of a line, before any escape is read.
bool check_raw_line(std::string_view line, std::string& problem, int& column) {
    size_t offset;
    if (!valid_utf8(line, offset, problem)) {
        column = static_cast<int>(offset) + 1;
        return false;
    }
    for (size_t i = 0; i < line.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(line[i]);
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
    bool quoted = false;
    std::string text;
};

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

bool valid_date_text(std::string_view s) {
    if (s.size() != 11 || s[3] != ' ' || s[6] != ' ') return false;
    if (std::find(std::begin(month_names), std::end(month_names), s.substr(0, 3)) ==
        std::end(month_names))
        return false;
    if (!(s[4] == ' ' || (s[4] >= '1' && s[4] <= '3')) || s[5] < '0' || s[5] > '9') return false;
    return std::all_of(s.begin() + 7, s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool printable_ascii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

void read_header(const std::string& file, const std::string& folder, std::string_view content,
                 CatalogSource& src, Diagnostics& diags) {
    const int errors_before = diags.errors();
    std::map<std::string, int> seen;  // key -> line
    auto lines = split_lines(content);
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
        rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
        HeaderValue v;
        if (!parse_header_value(rest, v, problem)) {
            diags.error(file, lineno, "'" + key + "': " + problem);
            continue;
        }
        static const char* const keys[] = {"name",       "tag",        "build_date", "build_time",
                                           "file_time",  "build_unit", "area_path"};
        if (std::find_if(std::begin(keys), std::end(keys), [&](const char* k) { return key == k; }) ==
            std::end(keys)) {
            diags.error(file, lineno, "unknown header field '" + key + "'");
            continue;
        }
        if (auto it = seen.find(key); it != seen.end()) {
            diags.error(file, lineno,
                        "header field '" + key + "' repeated (first at line " +
                            std::to_string(it->second) + ")");
            continue;
        }
        seen[key] = lineno;

        auto want_string = [&]() {
            if (!v.quoted) diags.error(file, lineno, "'" + key + "' takes a quoted string");
            return v.quoted;
        };
        auto want_u32 = [&](uint32_t& out) {
            uint64_t n;
            if (v.quoted || !parse_int(v.text, n) || n > 0xFFFFFFFFu) {
                diags.error(file, lineno,
                            "'" + key + "' must be a 32-bit unsigned number, decimal or 0x hex, not '" +
                                v.text + "'");
                return;
            }
            out = static_cast<uint32_t>(n);
        };

        if (key == "name") {
            if (!want_string()) continue;
            if (v.text.empty() || v.text.size() > max_name_length || !printable_ascii(v.text))
                diags.error(file, lineno,
                            "name '" + v.text + "' must be 1 to " + std::to_string(max_name_length) +
                                " printable ASCII characters, so that a NUL follows it in the 12-byte field");
            else if (v.text != folder)
                diags.error(file, lineno, "name '" + v.text + "' differs from the folder name '" + folder + "'");
            src.name = v.text;
        } else if (key == "tag") {
            want_u32(src.tag);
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
    if (diags.errors() == errors_before) {
        const Stamps& s = src.stamps;
        if (s.file_time < s.build_time)
            diags.error(file, seen["file_time"], "file_time lies before build_time");
        if (date_text(s.build_time) != s.build_date)
            diags.error(file, seen["build_time"],
                        "build_time falls on \"" + date_text(s.build_time) + "\", not on build_date");
        if (date_text(s.file_time) != s.build_date)
            diags.error(file, seen["file_time"],
                        "file_time falls on \"" + date_text(s.file_time) + "\", not on build_date");
    }
}

void read_group(const std::string& file, int file_group, std::string_view content, CatalogSource& src,
                Diagnostics& diags) {
    const int errors_before = diags.errors();
    int group = -1;
    size_t first = src.messages.size();
    auto lines = split_lines(content);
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
            int g;
            if (group >= 0) {
                diags.error(file, lineno, "a second 'group' line: a group file holds one group");
            } else if (!parse_int(line.substr(6), g) || g < 0 || g > 32767) {
                diags.error(file, lineno,
                            "group '" + std::string(line.substr(6)) + "' must be a number from 0 to 32767");
                group = file_group;  // keep reading the messages
            } else if (g != file_group) {
                diags.error(file, lineno,
                            "this file holds group " + std::to_string(g) + " but is named for group " +
                                std::to_string(file_group));
                group = file_group;
            } else {
                group = g;
            }
            continue;
        }
        if (group < 0) {
            diags.error(file, lineno, "the first line of a group file must be 'group N'");
            group = file_group;
        }
        size_t sp = line.find(' ');
        std::string_view num = line.substr(0, sp);
        long long n;
        if (!parse_int(num, n) || num.substr(0, 2) == "0x") {
            diags.error(file, lineno,
                        "a message line is 'NUMBER TEXT'; '" + std::string(num) + "' is not a number");
            continue;
        }
        if (n < -32768 || n > 32767) {
            diags.error(file, lineno,
                        "message number " + std::to_string(n) + " lies outside -32768 to 32767");
            continue;
        }
        Message m;
        m.group = group;
        m.number = static_cast<int>(n);
        m.file = file;
        m.line = lineno;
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
        src.messages.push_back(std::move(m));
    }
    if (group < 0)
        diags.error(file, 0, "the group file holds no 'group N' line");
    else if (src.messages.size() == first && diags.errors() == errors_before)
        diags.error(file, 0, "the group file holds no messages");
}

}  // namespace

bool valid_utf8(std::string_view s, size_t& offset, std::string& problem) {
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        int len;
        unsigned cp, min;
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
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            problem = "UTF-8 encoded surrogate";
            return false;
        }
        if (cp > 0x10FFFF) {
            problem = "UTF-8 sequence beyond U+10FFFF";
            return false;
        }
        i += len;
    }
    return true;
}

bool decode_text(std::string_view raw, std::string& out, std::string& problem, int& column) {
    out.clear();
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
            std::string_view hex = raw.substr(i + 1, 4);
            auto [end, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), cp, 16);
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
            i += 4;
        } else {
            problem = std::string("unknown escape '\\") + e +
                      "' (the escapes are \\\\, \\s and \\uXXXX)";
            return false;
        }
    }
    return true;
}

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

std::string date_text(uint32_t seconds) {
    std::time_t t = seconds;
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%s %2d %04d", month_names[tm.tm_mon], tm.tm_mday, tm.tm_year + 1900);
    return buf;
}

std::optional<CatalogSource> read_catalog_header(const fs::path& dir, Diagnostics& diags) {
    const int errors_before = diags.errors();
    CatalogSource src;
    src.dir = dir;
    const fs::path header = dir / "catalog.txt";
    std::string content;
    if (!read_file(header, content)) {
        diags.error(header.string(), 0, "cannot read the catalog header");
        return std::nullopt;
    }
    read_header(header.string(), folder_name(dir), content, src, diags);
    if (diags.errors() != errors_before) return std::nullopt;
    return src;
}

void override_stamps(Stamps& s, uint32_t build_time) {
    s.build_time = build_time;
    s.file_time = build_time + 5;
    s.build_date = date_text(build_time);
}

std::optional<CatalogSource> parse_catalog(const std::string& folder, const std::vector<SourceFile>& files,
                                           Diagnostics& diags) {
    const int errors_before = diags.errors();
    CatalogSource src;
    const SourceFile* header = nullptr;
    std::vector<std::pair<int, const SourceFile*>> groups;
    for (const SourceFile& f : files) {
        const fs::path p = f.path;
        if (p.filename() == "catalog.txt") {
            header = &f;
            continue;
        }
        std::string stem = p.stem().string();
        int g;
        if (stem.empty() || !std::all_of(stem.begin(), stem.end(), ::isdigit) || !parse_int(stem, g) ||
            g > 32767) {
            diags.error(f.path, 0,
                        "not a group file: group files are named by their group number, 0 to 32767 (054.txt)");
            continue;
        }
        groups.emplace_back(g, &f);
    }
    if (header)
        read_header(header->path, folder, header->content, src, diags);
    else
        diags.error(folder + "/catalog.txt", 0, "cannot read the catalog header");

    std::sort(groups.begin(), groups.end());
    for (size_t i = 0; i < groups.size(); ++i) {
        if (i > 0 && groups[i].first == groups[i - 1].first) {
            diags.error(groups[i].second->path, 0,
                        "group " + std::to_string(groups[i].first) + " is also held by " +
                            groups[i - 1].second->path);
            continue;
        }
        read_group(groups[i].second->path, groups[i].first, groups[i].second->content, src, diags);
    }

    // No two messages may share group and number.
    std::map<std::pair<int, int>, const Message*> seen;
    for (const Message& m : src.messages) {
        auto [it, fresh] = seen.emplace(std::make_pair(m.group, m.number), &m);
        if (!fresh)
            diags.error(m.file, m.line,
                        "message " + std::to_string(m.group) + "." + std::to_string(m.number) +
                            " is already defined at line " + std::to_string(it->second->line));
    }
    if (src.messages.empty() && diags.errors() == errors_before)
        diags.error(folder, 0, "the catalog holds no messages");

    if (diags.errors() != errors_before) return std::nullopt;
    return src;
}

std::optional<CatalogSource> read_catalog(const fs::path& dir, Diagnostics& diags) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        diags.error(dir.string(), 0, "not a catalog folder");
        return std::nullopt;
    }
    std::vector<fs::path> paths;
    for (const auto& entry : fs::directory_iterator(dir, ec))
        if (entry.path().extension() == ".txt") paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());
    std::vector<SourceFile> files;
    for (const fs::path& p : paths) {
        SourceFile f{p.string(), {}};
        if (!read_file(p, f.content)) {
            diags.error(f.path, 0, "cannot read the file");
            continue;
        }
        files.push_back(std::move(f));
    }
    auto src = parse_catalog(folder_name(dir), files, diags);
    if (src) src->dir = dir;
    return src;
}

}  // namespace txc
