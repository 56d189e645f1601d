#include "po_catalog.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "po_file.h"
#include "rules.h"
#include "shape.h"
#include "source/atomic_file.h"
#include "source/source.h"
#include "workspace.h"

namespace fs = std::filesystem;

namespace txc::po {

namespace {

using cat::Catalog;
using txc::read_file;


// A file's lines, and whether the last one ends with a line feed.
struct Lines {
    std::vector<std::string> lines;
    bool final_newline = true;
};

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
    std::string out;
    for (size_t i = 0; i < l.lines.size(); ++i) {
        out += l.lines[i];
        if (i + 1 < l.lines.size() || l.final_newline) out += '\n';
    }
    return out;
}

// The lines before a group file's "group N" line: its header comment and
// any blank lines among it.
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

std::string folder_name(const fs::path& dir) {
    return catalog_folder_name(dir);
}

std::string key(int group, int number) {
    return std::to_string(group) + "." + std::to_string(number);
}

// The group that a catalog file holds, by its name ("054.txt"); -1 for
// catalog.txt and anything else.
int group_of_file(const fs::path& file) {
    if (file.extension() != ".txt") return -1;
    const std::string stem = file.stem().string();
    int g = -1;
    auto [end, ec] = std::from_chars(stem.data(), stem.data() + stem.size(), g);
    return ec == std::errc() && end == stem.data() + stem.size() && !stem.empty() ? g : -1;
}

// A translated core catalog's rules, or an error.
bool translated_catalog(const std::string& name, const std::string& header_file, Diagnostics& diags) {
    const cat::CatalogRules* rules = cat::rules_for(name);
    if (rules && rules->translated) return true;
    diags.error(header_file, 0, "'" + name + "' is not a translated core catalog: PO files are for " +
                                    "the translations of " + std::string(cat::english_core));
    return false;
}

// The English core catalog, through the checker's workspace. Its problems
// are this run's only where they concern one of `groups` (or its header):
// an English group being written elsewhere does not stop the others.
const Catalog* read_english(cat::Workspace& ws, const fs::path& dir, const std::set<int>& groups,
                            Diagnostics& diags) {
    Diagnostics problems;
    const Catalog* english = ws.catalog(dir, problems);
    for (const Diagnostic& d : problems.list()) {
        const int g = group_of_file(d.file);
        if (g < 0 || groups.count(g)) diags.add(d);
    }
    if (!english) {
        diags.error((dir / "catalog.txt").string(), 0, "cannot read the English core catalog");
        return nullptr;
    }
    if (english->name != cat::english_core) {
        diags.error((dir / "catalog.txt").string(), 0,
                    "'" + english->name + "' is not the English core catalog " + std::string(cat::english_core));
        return nullptr;
    }
    return english;
}

void comment_line(std::string& out, std::string_view text) {
    out += text.empty() ? "#.\n" : "#. " + std::string(text) + "\n";
}

}  // namespace

std::string language(std::string_view name) {
    const cat::CatalogRules* rules = cat::rules_for(name);
    return rules ? rules->po_language : std::string();
}

// --- export -----------------------------------------------------------------

std::optional<std::string> export_catalog(const fs::path& catalog_dir, const fs::path& english_dir,
                                          Diagnostics& diags) {
    const int errors_before = diags.errors();
    SourceRead read = read_catalog(catalog_dir, diags);
    if (!read.clean()) return std::nullopt;
    if (!translated_catalog(read.source.name, (catalog_dir / "catalog.txt").string(), diags)) return std::nullopt;
    const auto translation = cat::analyse(std::move(read.source));

    std::set<int> groups;
    for (const auto& [g, texts] : translation->groups) groups.insert(g);
    cat::Workspace ws{fs::path()};
    const Catalog* english = read_english(ws, english_dir, groups, diags);
    if (!english || diags.errors() != errors_before) return std::nullopt;

    const cat::CatalogRules& rules = *translation->rules;
    std::string out =
        "# " + rules.name + ", the core messages in " + rules.locale + ", against " + std::string(cat::english_core) +
        ".\n"
        "# msgctxt is GROUP.NUMBER, msgid the English text, msgstr the translation.\n"
        "# A \"#. #\" comment is the group file's own header comment.\n"
        "msgid \"\"\n"
        "msgstr \"\"\n"
        "\"Project-Id-Version: " + rules.name + "\\n\"\n"
        "\"Language: " + language(rules.name) + "\\n\"\n"
        "\"MIME-Version: 1.0\\n\"\n"
        "\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
        "\"Content-Transfer-Encoding: 8bit\\n\"\n";

    for (const auto& [g, texts] : translation->groups) {
        const auto* english_texts = english->group(g);
        if (!english_texts) {
            diags.warning(translation->group_file(g), 0,
                          std::string(cat::english_core) + " has no group " + std::to_string(g) + ": not exported");
            continue;
        }
        for (const cat::Text* t : texts)
            if (!english->find(g, t->number()))
                diags.warning(t->message.file, t->message.line,
                              std::string(cat::english_core) + " has no " + key(g, t->number()) + ": not exported");
        const auto theme = header_comment_of(translation->group_file(g));
        bool first = true;
        for (const cat::Text* e : *english_texts) {
            const cat::Text* t = translation->find(g, e->number());
            out += "\n";
            if (first)
                for (const std::string& line : theme) comment_line(out, line);
            first = false;
            if (e->empty()) comment_line(out, empty_note);
            else if (!t) comment_line(out, missing_note);
            else if (t->text() == e->text()) comment_line(out, english_note);
            out += "#, no-c-format\n";
            out += "msgctxt " + quote(key(g, e->number())) + "\n";
            out += "msgid " + quote(e->text()) + "\n";
            out += "msgstr " + quote(t ? t->text() : std::string()) + "\n";
        }
    }
    return out;
}

// --- import -----------------------------------------------------------------

namespace {

// One translated text of the PO file, and the line that it comes from.
struct Translation {
    std::string text;
    int line = 0;
};

struct PoGroup {
    std::map<int, Translation> numbers;
    int first_line = 0;                 // of its first entry, for problems of the whole group
    std::optional<std::vector<std::string>> header;  // its group file's header comment
};

// "54.3" -> 54, 3.
bool parse_key(std::string_view s, int& group, int& number) {
    const size_t dot = s.find('.');
    if (dot == std::string_view::npos) return false;
    auto whole = [](std::string_view part, int& value, int lo, int hi) {
        if (part.empty() || part[0] == '+') return false;
        auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
        return ec == std::errc() && end == part.data() + part.size() && value >= lo && value <= hi;
    };
    return whole(s.substr(0, dot), group, 0, 32767) && whole(s.substr(dot + 1), number, -32768, 32767);
}

void check_header_entry(const std::vector<Entry>& entries, const std::string& po_file, const std::string& name,
                        Diagnostics& diags) {
    auto it = std::find_if(entries.begin(), entries.end(), [](const Entry& e) { return e.header(); });
    if (it == entries.end()) {
        diags.error(po_file, 1, "the PO file has no header entry (msgid \"\" with its Language and Content-Type)");
        return;
    }
    const std::string want = language(name);
    const std::string lang = header_field(it->str, "Language");
    if (lang.empty())
        diags.error(po_file, it->str_line, "the header entry names no Language: " + name + " is in '" + want + "'");
    else if (lang != want && lang.substr(0, want.size() + 1) != want + "_")
        diags.error(po_file, it->str_line,
                    "the PO file's Language is '" + lang + "', but " + name + " is in '" + want + "'");
    std::string type = header_field(it->str, "Content-Type");
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
    if (type.find("charset=utf-8") == std::string::npos)
        diags.error(po_file, it->str_line, "the PO file's Content-Type must say charset=UTF-8");
}

std::map<int, PoGroup> collect(const std::vector<Entry>& entries, const std::string& po_file, Diagnostics& diags) {
    std::map<int, PoGroup> groups;
    std::map<std::string, int> seen;  // msgctxt -> line
    bool header_seen = false;
    for (const Entry& e : entries) {
        if (e.header()) {
            if (header_seen) diags.error(po_file, e.id_line, "a second header entry");
            header_seen = true;
            continue;
        }
        if (!e.context) {
            diags.error(po_file, e.id_line, "an entry without a msgctxt: each names its GROUP.NUMBER there");
            continue;
        }
        int g, n;
        if (!parse_key(*e.context, g, n)) {
            diags.error(po_file, e.context_line,
                        "msgctxt \"" + *e.context + "\" must be GROUP.NUMBER, as \"54.3\"");
            continue;
        }
        if (auto [it, fresh] = seen.emplace(key(g, n), e.context_line); !fresh) {
            diags.error(po_file, e.context_line,
                        "msgctxt \"" + key(g, n) + "\" is given twice (first at line " +
                            std::to_string(it->second) + ")");
            continue;
        }
        if (e.plural) diags.error(po_file, e.id_line, "a plural entry: catalog texts have no plural forms");
        if (e.flags.count("fuzzy"))
            diags.error(po_file, e.line, "the entry is marked fuzzy: check the translation, then remove the flag");
        PoGroup& group = groups[g];
        if (group.numbers.empty()) group.first_line = e.line;
        group.numbers[n] = {e.str, e.str_line};
        std::vector<std::string> header;
        for (const std::string& c : e.extracted)
            if (!c.empty() && c[0] == '#') header.push_back(c);
        if (!header.empty() && !group.header) group.header = std::move(header);
    }
    return groups;
}

// Every number of an English group stands in the PO file, as the export
// writes it: an entry that is missing is not "untranslated" but lost.
void check_whole_groups(const std::map<int, PoGroup>& groups, const Catalog& english, const std::string& po_file,
                        Diagnostics& diags) {
    for (const auto& [g, group] : groups) {
        const auto* texts = english.group(g);
        if (!texts) continue;  // the checker says that English lacks the group
        std::vector<int> missing;
        for (const cat::Text* e : *texts)
            if (!group.numbers.count(e->number())) missing.push_back(e->number());
        if (!missing.empty())
            diags.error(po_file, group.first_line,
                        "the PO file lacks " + std::to_string(missing.size()) + " of the " +
                            std::to_string(texts->size()) + " entries of group " + std::to_string(g) + ": " +
                            cat::ranges_text(missing) + " (an untranslated entry stays, with an empty msgstr)");
    }
}

void check_english_ids(const std::vector<Entry>& entries, const Catalog& english, const std::string& po_file,
                       Diagnostics& diags) {
    for (const Entry& e : entries) {
        int g, n;
        if (e.header() || !e.context || !parse_key(*e.context, g, n)) continue;
        const cat::Text* t = english.find(g, n);
        if (t && t->text() != e.id)
            diags.error(po_file, e.id_line,
                        "the msgid is not the English text of " + key(g, n) + " (" + t->message.file + ":" +
                            std::to_string(t->message.line) +
                            "): English has changed since the export; export again and carry the translations over");
    }
}

std::string message_line(int number, const std::string& text) {
    return text.empty() ? std::to_string(number) : std::to_string(number) + " " + encode_text(text);
}

// A group file to write, with the PO line of each of its message lines.
struct Planned {
    GroupFile file;
    std::map<int, int> po_lines;  // file line -> PO line
    int first_line = 0;           // the group's first PO entry
};

// A line of a group file, and the number of the message that it holds.
struct Line {
    std::string text;
    std::optional<int> number;
};

// The group's texts after the import: a msgstr with a text sets it; an empty
// msgstr keeps what the group file holds at that number now (a text, an
// empty entry, or nothing). Once the group holds every English text, it
// takes English's empty entries too.
std::map<int, std::string> texts_after(const PoGroup& group, const std::optional<CatalogSource>& current,
                                       const std::vector<const cat::Text*>* english) {
    std::map<int, std::string> texts;
    if (current)
        for (const Message& m : current->messages) texts[m.number] = m.text;
    for (const auto& [n, t] : group.numbers)
        if (!t.text.empty()) texts[n] = t.text;
    if (english && std::all_of(english->begin(), english->end(),
                               [&](const cat::Text* e) { return e->empty() || texts.count(e->number()); }))
        for (const cat::Text* e : *english)
            if (e->empty()) texts.try_emplace(e->number());
    return texts;
}

// The group file as it would be after the import. A file there now that
// reads cleanly keeps every line but those of the texts that change; new
// numbers go after the line of the number before them, and the header
// comment changes only where the PO file gives another. A file that does not
// read is written anew, in number order.
Planned plan_group(int g, const PoGroup& group, const fs::path& path, const SourceFile& header_file,
                   const std::string& folder, const Catalog& english) {
    Planned p;
    p.file.path = path;
    p.first_line = group.first_line;
    std::string old;
    const bool exists = read_file(path, old);
    const Lines old_lines = split(old);
    std::optional<CatalogSource> current;
    if (exists) {
        Diagnostics ignored;  // the file is written anew, and the new one is checked
        if (SourceRead r = parse_catalog(folder, {header_file, {path.string(), old}}, ignored); r.clean())
            current = std::move(r.source);
    }
    const std::map<int, std::string> texts = texts_after(group, current, english.group(g));

    std::vector<Line> out;
    bool final_newline = true;
    if (current) {
        const size_t end = header_end(old_lines);
        if (group.header && *group.header != header_comment(old_lines))
            for (const std::string& l : *group.header) out.push_back({l, {}});
        else
            for (size_t i = 0; i < end; ++i) out.push_back({old_lines.lines[i], {}});
        const size_t body = out.size();  // the "group N" line
        std::map<int, const Message*> held;
        for (const Message& m : current->messages) held[m.line] = &m;
        for (size_t i = end; i < old_lines.lines.size(); ++i) {
            auto m = held.find(static_cast<int>(i) + 1);
            if (m == held.end()) {
                out.push_back({old_lines.lines[i], {}});
                continue;
            }
            const int n = m->second->number;
            const std::string& text = texts.at(n);
            out.push_back({text == m->second->text ? old_lines.lines[i] : message_line(n, text), n});
        }
        std::set<int> numbers;
        for (const Message& m : current->messages) numbers.insert(m.number);
        for (const auto& [n, text] : texts) {
            if (numbers.count(n)) continue;
            size_t at = body + 1;
            for (size_t i = body; i < out.size(); ++i)
                if (out[i].number && *out[i].number < n) at = i + 1;
            out.insert(out.begin() + static_cast<long>(at), Line{message_line(n, text), n});
        }
        final_newline = old_lines.final_newline;
    } else {
        std::vector<std::string> header;
        if (group.header) header = *group.header;
        else if (exists) header = header_comment(old_lines);
        else if (english.group(g)) header = header_comment_of(english.group_file(g));
        for (const std::string& l : header) out.push_back({l, {}});
        out.push_back({"group " + std::to_string(g), {}});
        for (const auto& [n, text] : texts) out.push_back({message_line(n, text), n});
    }

    Lines result;
    result.final_newline = final_newline;
    for (size_t i = 0; i < out.size(); ++i) {
        result.lines.push_back(out[i].text);
        if (!out[i].number) continue;
        auto t = group.numbers.find(*out[i].number);
        p.po_lines[static_cast<int>(i) + 1] = t != group.numbers.end() ? t->second.line : group.first_line;
    }
    p.file.content = join(result);
    p.file.changed = !exists || p.file.content != old;
    return p;
}

// Where each group of the catalog is written: the file that holds it now,
// else NNN.txt.
std::map<int, fs::path> group_paths(const fs::path& dir) {
    std::map<int, fs::path> paths;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        const int g = group_of_file(entry.path().filename());
        if (g >= 0 && !paths.count(g)) paths[g] = entry.path();
    }
    return paths;
}

fs::path path_for(const std::map<int, fs::path>& existing, const fs::path& dir, int g) {
    if (auto it = existing.find(g); it != existing.end()) return it->second;
    char name[16];
    std::snprintf(name, sizeof name, "%03d.txt", g);
    return dir / name;
}

}  // namespace

std::optional<std::vector<GroupFile>> plan_import(const std::string& po_file, std::string_view po_content,
                                                  const fs::path& catalog_dir, const fs::path& english_dir,
                                                  const fs::path& data_dir, Diagnostics& diags) {
    // Problems are gathered here and reported in the order of the PO file.
    Diagnostics run;
    auto report = [&] {
        std::vector<Diagnostic> list = run.list();
        // Problems of other files first, as they came; then the PO file's by line.
        auto rank = [&](const Diagnostic& d) {
            return d.file == po_file ? std::make_pair(1, d.line) : std::make_pair(0, 0);
        };
        std::stable_sort(list.begin(), list.end(),
                         [&](const Diagnostic& a, const Diagnostic& b) { return rank(a) < rank(b); });
        for (Diagnostic& d : list) diags.add(std::move(d));
        return run.errors() == 0;
    };
    const std::vector<Entry> entries = parse(po_content, po_file, run);
    auto header = read_catalog_header(catalog_dir, run);
    const fs::path header_path = catalog_dir / "catalog.txt";
    SourceFile header_file{header_path.string(), {}};
    if (!header || !read_file(header_path, header_file.content) ||
        !translated_catalog(header->name, header_file.path, run)) {
        report();
        return std::nullopt;
    }
    check_header_entry(entries, po_file, header->name, run);
    const std::map<int, PoGroup> groups = collect(entries, po_file, run);
    if (groups.empty() && run.errors() == 0) run.error(po_file, 0, "the PO file holds no entry to import");

    std::set<int> group_numbers;
    for (const auto& [g, group] : groups) group_numbers.insert(g);
    cat::Workspace ws(data_dir);
    const Catalog* english = read_english(ws, english_dir, group_numbers, run);
    if (!english || groups.empty()) {
        report();
        return std::nullopt;
    }
    check_english_ids(entries, *english, po_file, run);
    check_whole_groups(groups, *english, po_file, run);

    // The group files as they would be, read and checked as the catalog's.
    const std::string folder = folder_name(catalog_dir);
    const auto existing = group_paths(catalog_dir);
    std::vector<Planned> planned;
    for (const auto& [g, group] : groups)
        planned.push_back(plan_group(g, group, path_for(existing, catalog_dir, g), header_file, folder, *english));
    std::map<std::string, const Planned*> by_path;
    CatalogSource source = *header;
    source.dir = catalog_dir;
    Diagnostics found;
    for (const Planned& p : planned) {
        by_path[p.file.path.string()] = &p;
        SourceRead one = parse_catalog(folder, {header_file, {p.file.path.string(), p.file.content}}, found);
        if (one.clean()) source.messages.insert(source.messages.end(), one.source.messages.begin(), one.source.messages.end());
    }
    const auto catalog = cat::analyse(source);
    cat::Context context = ws.context(catalog_dir, *catalog, found);
    context.english = english;
    cat::lint(*catalog, context, found);

    // The checker's problems, at the PO entries that they come from.
    for (const Diagnostic& d : found.list()) {
        if (d.file == catalog->dir) continue;  // groups that this import does not write
        auto it = by_path.find(d.file);
        if (it == by_path.end()) {
            run.add(d);
            continue;
        }
        const Planned& p = *it->second;
        auto line = p.po_lines.find(d.line);
        run.add({po_file, line != p.po_lines.end() ? line->second : p.first_line, d.severity, d.message});
    }
    if (!report()) return std::nullopt;
    std::vector<GroupFile> files;
    for (Planned& p : planned) files.push_back(std::move(p.file));
    return files;
}

bool write_group_files(const std::vector<GroupFile>& files, Diagnostics& diags) {
    std::vector<std::pair<fs::path, std::string>> changed;
    for (const GroupFile& f : files)
        if (f.changed) changed.emplace_back(f.path, f.content);
    if (changed.empty()) return true;
    const fs::path dir = changed.front().first.parent_path();
    if (std::string problem = write_files_together(dir.empty() ? fs::path(".") : dir, changed); !problem.empty()) {
        diags.error(dir.string(), 0, problem);
        return false;
    }
    return true;
}

}  // namespace txc::po
