// A group file, NNN.txt: its name, its 'group N' line and its numbered
// messages, and the ranges of group and message numbers.
#include <cstdio>
#include <map>

#include "source/file_readers.h"
#include "source/lines.h"
#include "source/source.h"

namespace txc {

// A bad line is reported and skipped, and reading goes on, so one run shows the problems of the
// whole file. `out` may then hold the good messages of a bad file; the caller must go by the
// return value.
bool detail::read_group(const std::string& file, int file_group, std::string_view content, std::vector<Message>& out,
                        Diagnostics& diags) {
    const int errors_before = diags.errors();
    const FileName file_name(file);
    // -1 until a 'group' line was met or its absence reported.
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
                // The file name's number stands in, so that the messages below are not each
                // reported for lacking a group.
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
            // Set so that the missing line is reported once, not for each message.
            group = file_group;
        }
        // Without a blank, sp is npos and the whole line is the number: a message with an empty
        // text.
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
        // The number is taken before its text is checked, so a second line with it is a duplicate
        // even when the first one's text turns out bad.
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
        if (sp != std::string_view::npos) {
            std::string_view raw = line.substr(sp + 1);
            // "12 " ends here with an empty `raw`: a blank at a line's end is easily lost in an
            // editor, so it must be written visibly.
            if (raw.empty() || raw.back() == ' ') {
                diags.error(file, lineno,
                            "trailing blank: write a text's last blank as \\s (an empty text is the number alone)");
                continue;
            }
            if (!decode_text(raw, m.text, problem, column)) {
                // decode_text counts columns within the text, which starts after the blank. In "12
                // ab\q" the blank is at index 2, so column 3 of the text is column 6 of the line.
                diags.error(file, lineno,
                            "column " + std::to_string(column + static_cast<int>(sp) + 1) + ": " + problem);
                continue;
            }
        }
        out.push_back(std::move(m));
    }
    // An empty group is reported only when no other error explains why `out` is empty.
    if (group < 0) diags.error(file, 0, "the group file holds no 'group N' line");
    else if (out.empty() && diags.errors() == errors_before) diags.error(file, 0, "the group file holds no messages");
    return diags.errors() == errors_before;
}

std::string group_range_text() {
    return "0 to " + std::to_string(max_group);
}

std::string message_range_text() {
    return std::to_string(min_message) + " to " + std::to_string(max_message);
}

// Pads to three digits: 7 gives "007.txt". kind_of compares file names with this result, so a
// change here changes which files are accepted. The buffer just fits the longest int, 11
// characters, with ".txt" and the NUL.
std::string group_file_name(int group) {
    char name[16];
    std::snprintf(name, sizeof name, "%03d.txt", group);
    return name;
}

}  // namespace txc
