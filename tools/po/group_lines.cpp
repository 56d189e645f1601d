// A group file as lines: splitting and joining them, its header comment,
// and the translator comments before each message.
#include "po/group_lines.h"

#include "common/atomic_file.h"
#include "source/source.h"

namespace fs = std::filesystem;

namespace txc::po::detail {

using txc::read_file;

Lines split(std::string_view s) {
    Lines out;
    size_t pos = 0;
    while (pos < s.size()) {
        size_t nl = s.find('\n', pos);
        if (nl == std::string_view::npos) {
            out.lines.emplace_back(s.substr(pos));
            out.final_newline = false;
            break;
        }
        out.lines.emplace_back(s.substr(pos, nl - pos));
        pos = nl + 1;
    }
    return out;
}

std::string join(const Lines& l) {
    size_t size = l.lines.size();
    for (const std::string& line : l.lines) size += line.size();
    std::string out;
    out.reserve(size);  // a group file's content is held until it is written: no room to spare
    for (size_t i = 0; i < l.lines.size(); ++i) {
        out += l.lines[i];
        if (i + 1 < l.lines.size() || l.final_newline) out += '\n';
    }
    return out;
}

size_t header_end(const Lines& l) {
    size_t i = 0;
    while (i < l.lines.size() && (l.lines[i].empty() || l.lines[i][0] == '#')) ++i;
    return i;
}

std::vector<std::string> header_comment(const Lines& l) {
    std::vector<std::string> out;
    for (size_t i = 0, end = header_end(l); i < end; ++i)
        if (!l.lines[i].empty()) out.push_back(l.lines[i]);
    return out;
}

std::vector<std::string> header_comment_of(const fs::path& file) {
    std::string content;
    return read_file(file, content) ? header_comment(split(content)) : std::vector<std::string>{};
}

bool is_comment(const std::string& line) {
    return !line.empty() && line[0] == '#';
}

std::string comment_from_text(const std::string& text) {
    return text.empty() ? "#" : "# " + text;
}

size_t comment_block_start(const Lines& l, size_t body, size_t index) {
    size_t i = index;
    while (i > body + 1 && (l.lines[i - 1].empty() || is_comment(l.lines[i - 1]))) --i;
    return i;
}

namespace {

// The text of a group file's comment line as a PO translator comment gives
// it: without the "#" and one blank.
std::string comment_text(const std::string& line) {
    std::string_view t = std::string_view(line).substr(1);
    if (!t.empty() && t[0] == ' ') t.remove_prefix(1);
    return std::string(t);
}

}  // namespace

std::vector<std::string> comments_before(const Lines& l, size_t body, size_t index) {
    std::vector<std::string> out;
    for (size_t i = comment_block_start(l, body, index); i < index; ++i)
        if (is_comment(l.lines[i])) out.push_back(comment_text(l.lines[i]));
    return out;
}

std::string comparable(const std::vector<std::string>& comments) {
    std::string out;
    for (const std::string& c : comments)
        for (char ch : c)
            if (ch != ' ' && ch != '\t') out += ch;
    return out;
}

std::string message_line(int number, const std::string& text) {
    return text.empty() ? std::to_string(number) : std::to_string(number) + " " + encode_text(text);
}

}  // namespace txc::po::detail
