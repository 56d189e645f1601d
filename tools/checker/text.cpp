/*
 * Takes catalog texts apart for the checks: it decodes and prints UTF-8 characters, measures
 * blanks, finds mnemonic markers and prompt choices, and splits keyword lists and markup. The
 * functions keep no changing state between calls and scan bytes, so the positions they return are
 * byte offsets into the text given. Two paths run through several of them: prompt_marker yields
 * the marker that prompt_choices and prompt_choice_list take, and the latter judges a choice's
 * name through characters and latin_base. A thing that is not found is an ordinary answer, such as
 * an empty result, 0 or npos.
 */
#include "checker/text.h"

#include <cstdio>

namespace txc::cat {

namespace {

bool ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool ascii_alnum(char c) {
    return ascii_letter(c) || (c >= '0' && c <= '9');
}
// Bytes 0x80 to 0xBF continue a character, and 0xC0 and 0xC1 could begin only overlong forms, so
// valid lead bytes start at 0xC2.
bool starts_character(char c) {  // the first byte of a character beyond ASCII
    return static_cast<unsigned char>(c) >= 0xC2;
}

// The size test must come first: with a tail longer than s the unsigned subtraction would wrap
// round and substr would throw.
bool ends_with(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

}  // namespace

std::u32string characters(std::string_view s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        int len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        // A sequence cut off by the end of the text gives U+FFFD and moves on by one byte, so
        // nothing is read past the end and the loop still advances.
        if (len == 1 || i + len > s.size()) {
            out += c < 0x80 ? char32_t(c) : char32_t(0xFFFD);
            ++i;
            continue;
        }
        // The shift leaves the payload bits of the lead byte: for E2 82 AC, len is 3, the mask
        // 0x0F gives 2, and two rounds of six bits make U+20AC.
        char32_t cp = c & (0x7F >> len);
        for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out += cp;
        i += len;
    }
    return out;
}

// The reverse of characters for one code point. U+00E9 takes the two-byte branch: 0xC0 | 3 and
// 0x80 | 0x29 give C3 A9.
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
    // Controls, the no-break space, the typographic spaces, zero-width and direction marks and the
    // line separators would show as nothing between quotes, so they are given by number alone.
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

// A text of blanks alone counts in full here and in leading_blanks too, so the two results must
// not be added up.
size_t trailing_blanks(std::string_view s) {
    size_t n = 0;
    while (n < s.size() && s[s.size() - 1 - n] == ' ') ++n;
    return n;
}

// Offsets come out in ascending order, which lets a caller erase the markers from the back without
// shifting the rest. "&Save && &exit" gives 0 and 9.
std::vector<size_t> marker_positions(std::string_view s) {
    std::vector<size_t> out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '&') continue;
        if (i + 1 < s.size() && s[i + 1] == '&') {
            // Stepping over the second "&" keeps it from being taken for a marker of its own:
            // "&&File" has none, "&&&File" has one at 2.
            ++i;  // "&&" is an ordinary pair
            continue;
        }
        if (i + 1 >= s.size() || !(ascii_alnum(s[i + 1]) || starts_character(s[i + 1]))) continue;
        size_t k = i + 1;
        while (k < s.size() && ascii_letter(s[k])) ++k;
        // "&amp;" is passed over because letters run up to a semicolon. The last test demands at
        // least one letter, so "&1;" still counts as a marker.
        if (k < s.size() && s[k] == ';' && k > i + 1) continue;  // an entity of markup
        out.push_back(i);
    }
    return out;
}

bool label_with_marker(std::string_view s) {
    if (markup(s) || marker_positions(s).empty()) return false;
    // The first letter decides: a small ASCII letter rules the text out, while a letter beyond
    // ASCII is accepted whatever its case.
    for (char c : s) {
        if (ascii_letter(c) || starts_character(c)) {
            if (c >= 'a' && c <= 'z') return false;
            break;
        }
    }
    std::string_view t = s.substr(0, s.size() - trailing_blanks(s));
    // A single full stop marks a sentence, but an ellipsis is usual on labels: "Save &As..."
    // passes and "&Save it." does not.
    if (ends_with(t, ".") && !ends_with(t, "...")) return false;
    return true;
}

// Returns the offset of the parenthesis, not of the "&": "File(&F)" gives 4. A "(&" that does not
// fit is skipped and the search goes on behind it.
size_t parenthesized_marker(std::string_view s) {
    for (size_t i = s.find("(&"); i != std::string_view::npos; i = s.find("(&", i + 1))
        if (i + 3 < s.size() && ascii_alnum(s[i + 2]) && s[i + 3] == ')') return i;
    return std::string_view::npos;
}

char prompt_marker(std::string_view s) {
    if (!s.empty() && (s[0] == '/' || s[0] == '\\')) return s[0];
    return 0;
}

// Starts at 1 because the character at 0 is the marker that prompt_marker found, not a choice.
// Markers without an ASCII letter or digit after them are appended to stray, if given, which is
// not cleared first.
int prompt_choices(std::string_view s, char marker, std::vector<size_t>* stray) {
    int n = 0;
    for (size_t i = 1; i < s.size(); ++i) {
        if (s[i] != marker) continue;
        if (i + 1 < s.size() && ascii_alnum(s[i + 1])) ++n;
        else if (stray) stray->push_back(i);
    }
    return n;
}

// Folds a letter to its small unaccented base, or returns 0 if it is not in the table. capital may
// be null; otherwise it is written on every path, and is false for an unknown character.
char latin_base(char32_t c, bool* capital) {
    auto answer = [capital](char base, bool cap) {
        if (capital) *capital = cap;
        return base;
    };
    if (c >= 'a' && c <= 'z') return answer(static_cast<char>(c), false);
    if (c >= 'A' && c <= 'Z') return answer(static_cast<char>(c - 'A' + 'a'), true);
    // Each row: a base letter, its accented small letters, their capitals.
    struct Row {
        char base;
        std::u32string_view small, capitals;
    };
    static const Row rows[] = {
        {'a', U"\u00e0\u00e1\u00e2\u00e3\u00e4\u00e5\u0105", U"\u00c0\u00c1\u00c2\u00c3\u00c4\u00c5\u0104"},
        {'c', U"\u00e7\u0107", U"\u00c7\u0106"},
        {'e', U"\u00e8\u00e9\u00ea\u00eb\u0119", U"\u00c8\u00c9\u00ca\u00cb\u0118"},
        {'i', U"\u00ec\u00ed\u00ee\u00ef", U"\u00cc\u00cd\u00ce\u00cf"},
        {'l', U"\u0142", U"\u0141"},
        {'n', U"\u00f1\u0144", U"\u00d1\u0143"},
        {'o', U"\u00f2\u00f3\u00f4\u00f5\u00f6\u00f8", U"\u00d2\u00d3\u00d4\u00d5\u00d6\u00d8"},
        {'s', U"\u00df\u015b", U"\u015a"},
        {'u', U"\u00f9\u00fa\u00fb\u00fc", U"\u00d9\u00da\u00db\u00dc"},
        {'y', U"\u00fd\u00ff", U"\u00dd"},
        {'z', U"\u017a\u017c", U"\u0179\u017b"},
    };
    for (const Row& r : rows) {
        if (r.small.find(c) != std::u32string_view::npos) return answer(r.base, false);
        if (r.capitals.find(c) != std::u32string_view::npos) return answer(r.base, true);
    }
    return answer(0, false);
}

// Collects the choices first, because a name runs up to the next choice's marker. "/Save? /y Yes
// /n No" gives y at 7 with the name "Yes" and n at 14 with "No".
std::vector<PromptChoice> prompt_choice_list(std::string_view s, char marker) {
    std::vector<PromptChoice> out;
    for (size_t i = 1; i < s.size(); ++i)
        if (s[i] == marker && i + 1 < s.size() && ascii_alnum(s[i + 1])) out.push_back({i, s[i + 1], {}});
    for (size_t k = 0; k < out.size(); ++k) {
        // Marker, letter and blank take three bytes. Where the blank or the name is missing, the
        // choice stays in the list with an empty name.
        const size_t start = out[k].pos + 3;
        if (start >= s.size() || s[start - 1] != ' ') continue;
        const size_t end = k + 1 < out.size() ? out[k + 1].pos : s.size();
        if (start >= end) continue;
        // Four bytes hold the longest UTF-8 character, so the first one is whole; a later one may
        // be cut, but only first[0] is used.
        const std::u32string first = characters(s.substr(start, 4));
        if (first.empty()) continue;
        bool capital = false;
        const bool latin = latin_base(first[0], &capital) != 0;
        // A capital, or a letter of a script without case (Hangul, Han).
        if (latin ? !capital : first[0] < 0x2E80) continue;
        std::string_view name = s.substr(start, end - start);
        name.remove_suffix(trailing_blanks(name));
        out[k].name = name;
    }
    return out;
}

// Empty items are dropped and blanks are kept: "a,, b," gives "a" and " b".
std::vector<std::string> keyword_items(std::string_view s) {
    std::vector<std::string> items;
    size_t start = 0;
    for (;;) {
        size_t comma = s.find(',', start);
        std::string_view item =
            s.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        if (!item.empty()) items.emplace_back(item);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return items;
}

// Accepts three to eight "#" with at most one digit behind them: "###" and "####1" pass, "##1" and
// "###12" do not.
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

// Reduces each tag to its name and attribute names, so that templates compare equal when only
// values or the text between tags differ. `<a href="x>y" id=1>` becomes "<a href id>". A tag that
// the text leaves open is still listed, closed with ">".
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
                    // Jumping to the matching quote keeps a ">" or a blank inside the value from
                    // ending it. Without a closing quote, the rest of the text belongs to the
                    // value.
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
    // Blanks and line breaks may alternate at the end, so stripping repeats until a round removes
    // nothing: "Done.%n %n" comes down to "Done.".
    for (bool more = true; more;) {
        more = false;
        while (!s.empty() && s.back() == ' ') s.remove_suffix(1), more = true;
        // In "%%n" the first two characters are a literal percent sign and the n is text, so a
        // break with another "%" before it stays.
        for (std::string_view brk : {"%-2n", "%n"})
            if (ends_with(s, brk) && !ends_with(s, std::string("%") + std::string(brk))) {
                s.remove_suffix(brk.size());
                more = true;
            }
    }
    // Must precede the full stop test, which "..." would also meet.
    if (ends_with(s, "...")) return "ellipsis";
    if (ends_with(s, ":")) return "colon";
    if (ends_with(s, ".") || ends_with(s, "\u3002")) return "full stop";
    if (ends_with(s, "?")) return "question mark";
    return "";
}

}  // namespace txc::cat
