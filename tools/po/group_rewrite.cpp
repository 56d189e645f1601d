// The group-file rewrite of the import: the texts after it, and the file
// that keeps the old one's layout, changing only the lines that change.
#include "po/group_rewrite.h"

#include <algorithm>
#include <optional>

#include "common/atomic_file.h"
#include "po/group_lines.h"

namespace fs = std::filesystem;

namespace txc::po::detail {

using cat::Catalog;
using txc::read_file;

namespace {

// A line of a group file, and the number of the message that it holds.
struct Line {
    std::string text;
    std::optional<int> number;
};

// The group's texts after the import: a msgstr with a text sets it; an empty
// msgstr keeps what the group file holds at that number now (a text, an
// empty entry, or nothing). Once the group holds every English text, it
// takes English's empty entries too.
std::map<int, std::string> texts_after(const PoGroup& group, const std::map<int, std::string>& before,
                                       const std::vector<const cat::Text*>* english) {
    std::map<int, std::string> texts = before;
    for (const auto& [n, t] : group.numbers)
        if (!t.text.empty() && (!t.fuzzy || before.count(n))) texts[n] = t.text;
    if (english && std::all_of(english->begin(), english->end(),
                               [&](const cat::Text* e) { return e->empty() || texts.count(e->number()); }))
        for (const cat::Text* e : *english)
            if (e->empty()) texts.try_emplace(e->number());
    return texts;
}

void push_comments(std::vector<Line>& out, const std::vector<std::string>& comments) {
    for (const std::string& c : comments) out.push_back({comment_from_text(c), {}});
}

}  // namespace

Planned plan_group(int g, const PoGroup& group, const fs::path& path, const SourceFile& header_file,
                   const std::string& folder, const Catalog& english, GroupTexts& p) {
    Planned planned;
    planned.file.path = path;
    planned.first_line = group.first_line;
    std::string old;
    const bool exists = read_file(path, old);
    const Lines old_lines = split(old);
    std::optional<CatalogSource> current;
    if (exists) {
        Diagnostics ignored;  // the file is written anew, and the new one is checked
        if (SourceRead r = parse_catalog(folder, {header_file, {path.string(), old}}, ignored); r.clean())
            current = std::move(r.source);
    }
    if (current)
        for (const Message& m : current->messages) p.before[m.number] = m.text;
    p.after = texts_after(group, p.before, english.group(g));
    const std::map<int, std::string>& texts = p.after;
    auto po_comments = [&](int n) -> const std::vector<std::string>* {
        auto t = group.numbers.find(n);
        return t == group.numbers.end() ? nullptr : &t->second.comments;
    };

    std::vector<Line> out;
    bool final_newline = true;
    if (current) {
        const size_t end = header_end(old_lines);
        for (size_t i = 0; i < end; ++i) out.push_back({old_lines.lines[i], {}});
        const size_t body = out.size();  // the "group N" line
        std::map<int, const Message*> held;
        for (const Message& m : current->messages) held[m.line] = &m;
        // The translator comments that the PO file changes: the old ones go,
        // from the first comment line of the block, and the new ones stand
        // right before the message.
        std::vector<bool> dropped(old_lines.lines.size(), false);
        std::map<size_t, const std::vector<std::string>*> comments_at;
        for (const auto& [line, m] : held) {
            const size_t index = static_cast<size_t>(line) - 1;
            const std::vector<std::string>* wanted = po_comments(m->number);
            if (!wanted || comparable(*wanted) == comparable(comments_before(old_lines, end, index))) continue;
            bool in_comments = false;
            for (size_t i = comment_block_start(old_lines, end, index); i < index; ++i) {
                in_comments = in_comments || is_comment(old_lines.lines[i]);
                dropped[i] = in_comments;
            }
            comments_at[index] = wanted;
        }
        for (size_t i = end; i < old_lines.lines.size(); ++i) {
            if (dropped[i]) continue;
            auto m = held.find(static_cast<int>(i) + 1);
            if (m == held.end()) {
                out.push_back({old_lines.lines[i], {}});
                continue;
            }
            if (auto c = comments_at.find(i); c != comments_at.end()) push_comments(out, *c->second);
            const int n = m->second->number;
            const std::string& text = texts.at(n);
            out.push_back({text == m->second->text ? old_lines.lines[i] : message_line(n, text), n});
        }
        for (const auto& [n, text] : texts) {
            if (p.before.count(n)) continue;
            size_t at = body + 1;
            for (size_t i = body; i < out.size(); ++i)
                if (out[i].number && *out[i].number < n) at = i + 1;
            std::vector<Line> lines;
            if (const auto* c = po_comments(n)) push_comments(lines, *c);
            lines.push_back({message_line(n, text), n});
            out.insert(out.begin() + static_cast<long>(at), lines.begin(), lines.end());
        }
        final_newline = old_lines.final_newline;
    } else {
        std::vector<std::string> header;
        if (exists) header = header_comment(old_lines);
        else if (english.group(g)) header = header_comment_of(english.group_file(g));
        for (const std::string& l : header) out.push_back({l, {}});
        out.push_back({"group " + std::to_string(g), {}});
        for (const auto& [n, text] : texts) {
            if (const auto* c = po_comments(n)) push_comments(out, *c);
            out.push_back({message_line(n, text), n});
        }
    }

    Lines result;
    result.final_newline = final_newline;
    planned.po_lines.assign(out.size(), 0);
    for (size_t i = 0; i < out.size(); ++i) {
        result.lines.push_back(std::move(out[i].text));
        if (!out[i].number) continue;
        auto t = group.numbers.find(*out[i].number);
        planned.po_lines[i] = t != group.numbers.end() ? t->second.line : group.first_line;
    }
    planned.file.content = join(result);
    planned.file.changed = !exists || planned.file.content != old;
    return planned;
}

}  // namespace txc::po::detail
