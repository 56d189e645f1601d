#include "text.h"

#include <cstdio>

namespace txc::cat {

namespace {

bool ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool ascii_alnum(char c) {
    return ascii_letter(c) || (c >= '0' && c <= '9');
}
bool starts_character(char c) {  // the first byte of a character beyond ASCII
    return static_cast<unsigned char>(c) >= 0xC2;
}

bool ends_with(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

}  // namespace

std::u32string characters(std::string_view s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        int len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        if (len == 1 || i + len > s.size()) {
            out += c < 0x80 ? char32_t(c) : char32_t(0xFFFD);
            ++i;
            continue;
        }
        char32_t cp = c & (0x7F >> len);
        for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out += cp;
        i += len;
    }
    return out;
}

std::string utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

std::string code_point(char32_t c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
    return buf;
}

std::string describe(char32_t c) {
    const bool invisible = c < 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0xFEFF || (c >= 0x2000 && c <= 0x200F) ||
                           c == 0x202F || c == 0x2028 || c == 0x2029;
    if (invisible) return code_point(c);
    return "'" + utf8(c) + "' (" + code_point(c) + ")";
}

size_t leading_blanks(std::string_view s) {
    size_t n = 0;
    while (n < s.size() && s[n] == ' ') ++n;
    return n;
}

size_t trailing_blanks(std::string_view s) {
    size_t n = 0;
    while (n < s.size() && s[s.size() - 1 - n] == ' ') ++n;
    return n;
}

std::vector<size_t> marker_positions(std::string_view s) {
    std::vector<size_t> out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '&') continue;
        if (i + 1 < s.size() && s[i + 1] == '&') {
            ++i;  // "&&" is an ordinary pair
            continue;
        }
        if (i + 1 >= s.size() || !(ascii_alnum(s[i + 1]) || starts_character(s[i + 1]))) continue;
        size_t k = i + 1;
        while (k < s.size() && ascii_letter(s[k])) ++k;
        if (k < s.size() && s[k] == ';' && k > i + 1) continue;  // an entity of markup
        out.push_back(i);
    }
    return out;
}

bool label_with_marker(std::string_view s) {
    if (markup(s) || marker_positions(s).empty()) return false;
    for (char c : s) {
        if (ascii_letter(c) || starts_character(c)) {
            if (c >= 'a' && c <= 'z') return false;
            break;
        }
    }
    std::string_view t = s.substr(0, s.size() - trailing_blanks(s));
    if (ends_with(t, ".") && !ends_with(t, "...")) return false;
    return true;
}

size_t parenthesized_marker(std::string_view s) {
    for (size_t i = s.find("(&"); i != std::string_view::npos; i = s.find("(&", i + 1))
        if (i + 3 < s.size() && ascii_alnum(s[i + 2]) && s[i + 3] == ')') return i;
    return std::string_view::npos;
}

char prompt_marker(std::string_view s) {
    if (!s.empty() && (s[0] == '/' || s[0] == '\\')) return s[0];
    return 0;
}

int prompt_choices(std::string_view s, char marker, std::vector<size_t>* stray) {
    int n = 0;
    for (size_t i = 1; i < s.size(); ++i) {
        if (s[i] != marker) continue;
        if (i + 1 < s.size() && ascii_alnum(s[i + 1]))
            ++n;
        else if (stray)
            stray->push_back(i);
    }
    return n;
}

std::vector<std::string> keyword_items(std::string_view s) {
    std::vector<std::string> items;
    size_t start = 0;
    for (;;) {
        size_t comma = s.find(',', start);
        std::string_view item = s.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        if (!item.empty()) items.emplace_back(item);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return items;
}

bool closing_item(std::string_view item) {
    size_t hashes = 0;
    while (hashes < item.size() && item[hashes] == '#') ++hashes;
    if (hashes < 3 || hashes > 8) return false;
    return item.size() == hashes || (item.size() == hashes + 1 && item.back() >= '0' && item.back() <= '9');
}

bool markup(std::string_view s) {
    return !s.empty() && s[0] == '<';
}

bool view_definition(std::string_view s) {
    return s.substr(0, 8) == "VIEWROOT" || s.substr(0, 9) == ";VIEWROOT";
}

std::vector<std::string> markup_tags(std::string_view s) {
    std::vector<std::string> tags;
    for (size_t i = s.find('<'); i != std::string_view::npos; i = s.find('<', i)) {
        size_t k = i + 1;
        std::string tag = "<";
        if (k < s.size() && (s[k] == '/' || s[k] == '?' || s[k] == '!')) tag += s[k++];
        size_t name = k;
        while (k < s.size() && s[k] != ' ' && s[k] != '>' && s[k] != '/') ++k;
        tag += s.substr(name, k - name);
        // Attributes: their names only; values are texts or directives.
        while (k < s.size() && s[k] != '>') {
            if (s[k] == ' ') {
                ++k;
                continue;
            }
            if (s[k] == '/' || s[k] == '?') {
                tag += s[k++];
                continue;
            }
            size_t a = k;
            while (k < s.size() && s[k] != '=' && s[k] != ' ' && s[k] != '>') ++k;
            tag += " " + std::string(s.substr(a, k - a));
            if (k < s.size() && s[k] == '=') {
                ++k;
                if (k < s.size() && (s[k] == '"' || s[k] == '\'')) {
                    size_t close = s.find(s[k], k + 1);
                    k = close == std::string_view::npos ? s.size() : close + 1;
                } else {
                    while (k < s.size() && s[k] != ' ' && s[k] != '>') ++k;
                }
            }
        }
        tags.push_back(tag + ">");
        i = k;
    }
    return tags;
}

std::string closing_punctuation(std::string_view s) {
    for (bool more = true; more;) {
        more = false;
        while (!s.empty() && s.back() == ' ') s.remove_suffix(1), more = true;
        for (std::string_view brk : {"%-2n", "%n"})
            if (ends_with(s, brk) && !ends_with(s, std::string("%") + std::string(brk))) {
                s.remove_suffix(brk.size());
                more = true;
            }
    }
    if (ends_with(s, "...")) return "ellipsis";
    if (ends_with(s, ":")) return "colon";
    if (ends_with(s, ".") || ends_with(s, "\u3002")) return "full stop";
    if (ends_with(s, "?")) return "question mark";
    return "";
}

}  // namespace txc::cat
