// The lines of a source file: what the header and the group files read alike.
#include "source/lines.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "source/source.h"

namespace txc::detail {

// Each search starts just after the last line feed, so "a\n" gives one line and "a\n\nb" gives
// three, the middle one empty. The views point into s, whose bytes must outlive them.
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

bool parse_decimal(std::string_view s, long long& value) {
    std::string_view digits = s.substr(!s.empty() && s[0] == '-' ? 1 : 0);
    // Eighteen digits fit a long long whatever they are, so the conversion below cannot overflow.
    // A lone "-" leaves no digits and is refused.
    if (digits.empty() || digits.size() > 18 || (digits[0] == '0' && (digits.size() > 1 || s[0] == '-'))) return false;
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    return ec == std::errc() && end == s.data() + s.size();
}

std::string_view without_bom(const std::string& file, std::string_view content, Diagnostics& diags) {
    if (content.substr(0, 3) != "\xEF\xBB\xBF") return content;
    diags.error(file, 1, "the file begins with a byte order mark (U+FEFF): save it as UTF-8 without one");
    return content.substr(3);
}

bool is_blank_or_comment(std::string_view line) {
    return line.empty() || line[0] == '#';
}

bool check_raw_line(std::string_view line, std::string& problem, int& column) {
    size_t offset;
    if (!valid_utf8(line, offset, problem)) {
        // valid_utf8 gives a byte offset counted from 0, while a column counts bytes from 1.
        column = static_cast<int>(offset) + 1;
        return false;
    }
    for (size_t i = 0; i < line.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(line[i]);
        // Tabs and carriage returns are caught as well: a tab after one letter is reported as 0x09
        // at column 2.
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

}  // namespace txc::detail
