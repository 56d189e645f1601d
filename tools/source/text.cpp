// The texts of a source: UTF-8 as the files must hold it, and the escapes
// (\\ \s \uXXXX) that a text is written with.
#include <charconv>
#include <cstdio>

#include "source/source.h"

namespace txc {

namespace {

// Takes only code points up to U+FFFF, which is all that four hex digits can give, so there is no
// four-byte form. decode_text refuses NUL and surrogates before calling. For example, 0xE9 becomes
// C3 A9.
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

}  // namespace

// Takes one whole sequence per round. On failure `offset` is the sequence's first byte, even when
// a later byte is the wrong one.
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
        // C0 and C1 could only start overlong forms of ASCII, so two-byte leads begin at C2. `min`
        // is the smallest code point that needs this length.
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
        // Must come before the loop below, which reads `len` - 1 bytes past the lead without a
        // bounds check.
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
        // Also written for sequences that pass, so `offset` means something only after a false
        // return.
        offset = i;
        // E0 80 AF, for instance, decodes to 0x2F, below the 0x800 that three bytes require.
        if (cp < min) {
            problem = "overlong UTF-8 sequence";
            return false;
        }
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            problem = "UTF-8 encoded surrogate";
            return false;
        }
        // The lead F4 still reaches too far: F4 90 80 80 gives 0x110000.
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
    out.reserve(raw.size());  // a text never decodes to more bytes than it is written with
    for (size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (c != '\\') {
            out += c;
            continue;
        }
        // Points at the backslash, whichever part of the escape turns out wrong.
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
            // from_chars stops at the first non-hex character, so "12G4" parses as 0x12 without an
            // error; only the `end` test catches it.
            if (hex.size() != 4 || ec != std::errc() || end != hex.data() + 4) {
                problem = "\\u takes four hex digits";
                return false;
            }
            if (cp == 0) {
                problem = "\\u0000: a text cannot hold a NUL";
                return false;
            }
            // Surrogate pairs are not joined; a character beyond U+FFFF must stand in the text as
            // plain UTF-8.
            if (cp >= 0xD800 && cp <= 0xDFFF) {
                problem = "\\u" + std::string(hex) + " is a surrogate, not a character";
                return false;
            }
            append_utf8(out, cp);
            // Stops on the last digit; the loop's own step moves past it.
            i += 4;
        } else {
            problem = std::string("unknown escape '\\") + e + "' (the escapes are \\\\, \\s and \\uXXXX)";
            return false;
        }
    }
    return true;
}

std::string encode_text(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Unsigned, since a signed char would put UTF-8 bytes from 0x80 up below 0x20 and escape
        // them.
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\\') {
            // Only a final blank is escaped: "a" and two blanks become "a \s".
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

}  // namespace txc
