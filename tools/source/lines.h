// The lines of a source file, as the header and the group files share them:
// splitting, the byte order mark, blank and comment lines, the checks of a
// line's raw bytes, and decimal numbers. Internal to the source reader.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/diagnostics.h"

namespace txc::detail {

// Splits a file into lines; a final line without a line feed still counts.
// A carriage return before the line feed is kept, so that it is reported.
std::vector<std::string_view> split_lines(std::string_view s);

// A number as a group file writes it: decimal, an optional minus sign and
// no leading zero ("0x64", "0100", "+5" and "-0" are refused).
bool parse_decimal(std::string_view s, long long& value);

// A byte order mark opening a file is reported, and the rest is read as if
// it were not there, so that it gives no further errors.
std::string_view without_bom(const std::string& file, std::string_view content, Diagnostics& diags);

bool is_blank_or_comment(std::string_view line);

// Problems with the raw bytes of a line, before any escape is read.
bool check_raw_line(std::string_view line, std::string& problem, int& column);

}  // namespace txc::detail
