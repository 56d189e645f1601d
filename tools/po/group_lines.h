// Internal to txcpocore: a group file as lines, and the comments among
// them, as export, import and refresh read and rewrite them.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace txc::po::detail {

// A file's lines, and whether the last one ends with a line feed.
struct Lines {
    std::vector<std::string> lines;
    bool final_newline = true;
};

Lines split(std::string_view s);
std::string join(const Lines& l);

// The lines before a group file's "group N" line: its header comment and
// any blank lines among it.
size_t header_end(const Lines& l);
std::vector<std::string> header_comment(const Lines& l);
std::vector<std::string> header_comment_of(const std::filesystem::path& file);

bool is_comment(const std::string& line);

// A translator comment as a group file's comment line gives it: "#", then
// a blank before a text.
std::string comment_from_text(const std::string& text);

// The comment lines of a group file that belong to the message on line
// `index` (0-based): those right before it, among blank lines, after the
// message before it or the "group N" line at `body`.
size_t comment_block_start(const Lines& l, size_t body, size_t index);
std::vector<std::string> comments_before(const Lines& l, size_t body, size_t index);

// Translator comments compared as PO editors leave them: they rewrap
// comments at their own width, so blanks and line breaks do not count.
std::string comparable(const std::vector<std::string>& comments);

// A message line of a group file: its number, then its text encoded.
std::string message_line(int number, const std::string& text);

}  // namespace txc::po::detail
