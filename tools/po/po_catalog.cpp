#include "po/po_catalog.h"

#include <malloc.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <sstream>

#include "checker/fingerprints.h"
#include "checker/rules.h"
#include "checker/shape.h"
#include "checker/workspace.h"
#include "common/atomic_file.h"
#include "po/po_file.h"
#include "source/source.h"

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
    diags.error(header_file, 0,
                "'" + name + "' is not a translated core catalog: PO files are for " + "the translations of " +
                    std::string(cat::english_core));
    return false;
}

// The problems of reading the English core catalog that are this run's:
// those of one of `groups` (or of its header). An English group being
// written elsewhere does not stop the others. False, with the error, when
// the catalog does not read (`name` null) or is not the English core.
bool english_read(const fs::path& dir, const Diagnostics& problems, const std::string* name,
                  const std::set<int>& groups, Diagnostics& diags) {
    for (const Diagnostic& d : problems.list()) {
        const int g = group_of_file(d.file);
        if (g < 0 || groups.count(g)) diags.add(d);
    }
    if (!name) {
        diags.error((dir / "catalog.txt").string(), 0, "cannot read the English core catalog");
        return false;
    }
    if (*name != cat::english_core) {
        diags.error((dir / "catalog.txt").string(), 0,
                    "'" + *name + "' is not the English core catalog " + std::string(cat::english_core));
        return false;
    }
    return true;
}

// The English core catalog, through the checker's workspace.
const Catalog* read_english(cat::Workspace& ws, const fs::path& dir, const std::set<int>& groups, Diagnostics& diags) {
    Diagnostics problems;
    const Catalog* english = ws.catalog(dir, problems);
    return english_read(dir, problems, english ? &english->name : nullptr, groups, diags) ? english : nullptr;
}

// A catalog as the export reads it: the texts of each group by number, with
// their lines, a group's texts in one string. The checker's model of a
// 50 MB source is several times its size; this is little more than its
// texts, and the export holds two catalogs and the PO file at once.
struct TextTable {
    struct Text {
        int number = 0, line = 0;
        size_t at = 0, size = 0;  // in the group's `bytes`
    };
    struct Group {
        std::string file;         // the group file
        std::string bytes;        // its texts, one after the other
        std::vector<Text> texts;  // by number
        std::string_view text(const Text& t) const { return std::string_view(bytes).substr(t.at, t.size); }
        const Text* find(int number) const {
            auto it =
                std::lower_bound(texts.begin(), texts.end(), number, [](const Text& t, int n) { return t.number < n; });
            return it != texts.end() && it->number == number ? &*it : nullptr;
        }
    };
    std::map<int, Group> groups;
};

// The table of a source's messages, which it takes over one by one.
TextTable tabulate(std::deque<Message>& messages) {
    TextTable table;
    for (; !messages.empty(); messages.pop_front()) {
        const Message& m = messages.front();
        TextTable::Group& group = table.groups[m.group];
        if (group.texts.empty()) group.file = m.file;
        group.texts.push_back({m.number, m.line, group.bytes.size(), m.text.size()});
        group.bytes += m.text;
    }
    for (auto& [g, group] : table.groups) {
        std::stable_sort(group.texts.begin(), group.texts.end(),
                         [](const TextTable::Text& a, const TextTable::Text& b) { return a.number < b.number; });
        group.bytes.shrink_to_fit();
        group.texts.shrink_to_fit();
    }
    return table;
}

// The English core catalog's texts, read and judged as read_english() does.
std::optional<TextTable> read_english_texts(const fs::path& dir, const std::set<int>& groups, Diagnostics& diags) {
    Diagnostics problems;
    SourceRead read = read_catalog(dir, problems);
    if (!english_read(dir, problems, read.header_clean ? &read.source.name : nullptr, groups, diags))
        return std::nullopt;
    return tabulate(read.source.messages);
}

void comment_line(std::string& out, std::string_view text) {
    out += text.empty() ? "#.\n" : "#. " + std::string(text) + "\n";
}

bool is_comment(const std::string& line) {
    return !line.empty() && line[0] == '#';
}

// The text of a group file's comment line as a PO translator comment gives
// it: without the "#" and one blank.
std::string comment_text(const std::string& line) {
    std::string_view t = std::string_view(line).substr(1);
    if (!t.empty() && t[0] == ' ') t.remove_prefix(1);
    return std::string(t);
}

std::string comment_from_text(const std::string& text) {
    return text.empty() ? "#" : "# " + text;
}

// The comment lines of a group file that belong to the message on line
// `index` (0-based): those right before it, among blank lines, after the
// message before it or the "group N" line at `body`.
size_t comment_block_start(const Lines& l, size_t body, size_t index) {
    size_t i = index;
    while (i > body + 1 && (l.lines[i - 1].empty() || is_comment(l.lines[i - 1]))) --i;
    return i;
}

std::vector<std::string> comments_before(const Lines& l, size_t body, size_t index) {
    std::vector<std::string> out;
    for (size_t i = comment_block_start(l, body, index); i < index; ++i)
        if (is_comment(l.lines[i])) out.push_back(comment_text(l.lines[i]));
    return out;
}

// Translator comments compared as PO editors leave them: they rewrap
// comments at their own width, so blanks and line breaks do not count.
std::string comparable(const std::vector<std::string>& comments) {
    std::string out;
    for (const std::string& c : comments)
        for (char ch : c)
            if (ch != ' ' && ch != '\t') out += ch;
    return out;
}

// A time stamp as PO header fields give it, in UTC.
std::string po_date(uint32_t seconds) {
    const std::time_t t = seconds;
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M+0000", &tm);
    return buf;
}

// The addresses of the header fields: the catalogs' own mailboxes, one a
// catalog, on a domain for private use. A PO header is never imported.
constexpr std::string_view mail_domain = "catalogs.internal";

std::string mailbox(const std::string& catalog) {
    return "<" + catalog + "@" + std::string(mail_domain) + ">";
}

// Plural-Forms as gettext gives it for each language; no text of the
// catalogs has plural forms, but PO tools and checkers expect the field.
std::string plural_forms(std::string_view lang) {
    if (lang == "fr") return "nplurals=2; plural=(n > 1);";
    if (lang == "de" || lang == "it") return "nplurals=2; plural=(n != 1);";
    if (lang == "pl") return "nplurals=3; plural=(n==1 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 : 2);";
    return "nplurals=1; plural=0;";  // ko, zh_TW
}

std::string header_entry(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string out = "msgid \"\"\nmsgstr \"\"\n";
    for (const auto& [name, value] : fields) out += "\"" + name + ": " + value + "\\n\"\n";
    return out;
}

// The lines of a group file, as read for the export.
Lines group_lines(const fs::path& file) {
    std::string content;
    return read_file(file, content) ? split(content) : Lines{};
}

}  // namespace

std::string language(std::string_view name) {
    const cat::CatalogRules* rules = cat::rules_for(name);
    return rules ? rules->po_language : std::string();
}

// --- export -----------------------------------------------------------------

std::optional<std::string> export_catalog(const fs::path& catalog_dir, const fs::path& english_dir, Diagnostics& diags) {
    const int errors_before = diags.errors();
    SourceRead read = read_catalog(catalog_dir, diags);
    if (!read.clean()) return std::nullopt;
    if (!translated_catalog(read.source.name, (catalog_dir / "catalog.txt").string(), diags)) return std::nullopt;
    const Stamps stamps = read.source.stamps;
    const cat::CatalogRules& rules = *cat::rules_for(read.source.name);
    const TextTable translation = tabulate(read.source.messages);
    const cat::Fingerprints fingerprints = cat::read_fingerprints(catalog_dir, diags);

    std::set<int> groups;
    for (const auto& [g, group] : translation.groups) groups.insert(g);
    const auto english = read_english_texts(english_dir, groups, diags);
    if (!english || diags.errors() != errors_before) return std::nullopt;
    Diagnostics ignored;
    const auto english_header = read_catalog_header(english_dir, ignored);
    const uint32_t english_time = english_header ? english_header->stamps.build_time : 0;

    const std::string lang = language(rules.name);
    std::string out;
    // The PO file is held whole until it is written: room for all of it at
    // once, rather than growing by copies that hold it twice. An estimate,
    // on the large side (room not written to takes no memory): each entry's
    // keywords, notes and comments, its English text and its translation.
    size_t estimate = 4096;
    for (const auto& [g, group] : translation.groups) {
        auto e = english->groups.find(g);
        if (e != english->groups.end())
            estimate += e->second.bytes.size() + group.bytes.size() + 96 * e->second.texts.size();
    }
    out.reserve(estimate + estimate / 4);
    out += "# " + rules.name + ", the core messages in " + rules.locale + ", against " + std::string(cat::english_core) +
           ".\n"
           "# msgctxt is GROUP.NUMBER, msgid the English text, msgstr the translation.\n"
           "# A \"#. #\" comment is the group file's own header comment.\n";
    out += header_entry({
        {"Project-Id-Version", rules.name},
        {"Report-Msgid-Bugs-To", std::string(cat::english_core) + " authors " + mailbox(std::string(cat::english_core))},
        {"POT-Creation-Date", po_date(english_time)},
        {"PO-Revision-Date", po_date(std::max(english_time, stamps.file_time))},
        {"Last-Translator", rules.name + " translators " + mailbox(rules.name)},
        {"Language-Team", rules.locale + " " + mailbox(rules.name + "-team")},
        {"Language", lang},
        {"MIME-Version", "1.0"},
        {"Content-Type", "text/plain; charset=UTF-8"},
        {"Content-Transfer-Encoding", "8bit"},
        {"Plural-Forms", plural_forms(lang)},
    });

    for (const auto& [g, group] : translation.groups) {
        auto english_group = english->groups.find(g);
        if (english_group == english->groups.end()) {
            diags.warning(group.file, 0,
                          std::string(cat::english_core) + " has no group " + std::to_string(g) + ": not exported");
            continue;
        }
        const TextTable::Group& en = english_group->second;
        for (const TextTable::Text& t : group.texts)
            if (!en.find(t.number))
                diags.warning(group.file, t.line,
                              std::string(cat::english_core) + " has no " + key(g, t.number) + ": not exported");
        const Lines lines = group_lines(group.file);
        const size_t body = header_end(lines);
        const auto theme = header_comment(lines);
        bool first = true;
        for (const TextTable::Text& e : en.texts) {
            const TextTable::Text* t = group.find(e.number);
            const std::string english_text(en.text(e));
            const std::string_view text = t ? group.text(*t) : std::string_view();
            out += "\n";
            if (t && t->line >= 1 && static_cast<size_t>(t->line) <= lines.lines.size())
                for (const std::string& c : comments_before(lines, body, static_cast<size_t>(t->line) - 1))
                    out += comment_from_text(c) + "\n";
            if (first)
                for (const std::string& line : theme) comment_line(out, line);
            first = false;
            const cat::Standing standing = t ? cat::standing(text, &english_text, fingerprints.find(g, e.number))
                                             : cat::Standing::not_translated;
            // A copy of the English text of before follows English.
            const bool behind = standing == cat::Standing::kept_behind;
            if (english_text.empty()) comment_line(out, empty_note);
            else if (!t) comment_line(out, missing_note);
            else if (text == english_text || behind) comment_line(out, english_note);
            const bool stale = standing == cat::Standing::stale;
            out += stale ? "#, fuzzy, no-c-format\n" : "#, no-c-format\n";
            if (stale) out += "#| msgid " + quote(*fingerprints.find(g, e.number)) + "\n";
            out += "msgctxt " + quote(key(g, e.number)) + "\n";
            out += "msgid " + quote(english_text) + "\n";
            out += "msgstr " + quote(behind ? std::string_view(english_text) : text) + "\n";
        }
    }
    return out;
}

std::optional<std::string> export_template(const fs::path& english_dir, Diagnostics& diags) {
    const int errors_before = diags.errors();
    SourceRead read = read_catalog(english_dir, diags);
    if (!read.clean()) return std::nullopt;
    if (read.source.name != cat::english_core) {
        diags.error((english_dir / "catalog.txt").string(), 0,
                    "'" + read.source.name + "' is not the English core catalog " + std::string(cat::english_core));
        return std::nullopt;
    }
    const uint32_t time = read.source.stamps.build_time;
    const auto english = cat::analyse(std::move(read.source));
    if (diags.errors() != errors_before) return std::nullopt;
    const std::string name(cat::english_core);
    std::string out = "# " + name +
                      ", the core messages in English: the template of their translations.\n"
                      "# msgctxt is GROUP.NUMBER, msgid the English text; a translation fills in msgstr.\n"
                      "# A \"#. #\" comment is the English group file's header comment.\n";
    // The fields that a new translation fills in keep gettext's placeholders.
    out += header_entry({
        {"Project-Id-Version", name},
        {"Report-Msgid-Bugs-To", name + " authors " + mailbox(name)},
        {"POT-Creation-Date", po_date(time)},
        {"PO-Revision-Date", "YEAR-MO-DA HO:MI+ZONE"},
        {"Last-Translator", "FULL NAME <EMAIL@ADDRESS>"},
        {"Language-Team", "LANGUAGE <LL@li.org>"},
        {"Language", ""},
        {"MIME-Version", "1.0"},
        {"Content-Type", "text/plain; charset=UTF-8"},
        {"Content-Transfer-Encoding", "8bit"},
    });
    for (const auto& [g, texts] : english->groups) {
        const auto theme = header_comment_of(english->group_file(g));
        bool first = true;
        for (const cat::Text* e : texts) {
            out += "\n";
            if (first)
                for (const std::string& line : theme) comment_line(out, line);
            first = false;
            if (e->empty()) comment_line(out, empty_note);
            out += "#, no-c-format\n";
            out += "msgctxt " + quote(key(g, e->number())) + "\n";
            out += "msgid " + quote(e->text()) + "\n";
            out += "msgstr \"\"\n";
        }
    }
    return out;
}

// --- import -----------------------------------------------------------------

namespace {

// One translated text of the PO file, and the line that it comes from.
struct Translation {
    std::string text;
    int line = 0;          // of its msgstr
    int entry_line = 0;    // where its entry begins
    int context_line = 0;  // of its msgctxt
    bool fuzzy = false;
    std::vector<std::string> comments;  // the translator's
};

struct PoGroup {
    std::map<int, Translation> numbers;
    int first_line = 0;  // of its first entry, for problems of the whole group
    // Whether it gives a text to take: a fuzzy entry of a number that the
    // catalog does not translate is a guess (msgmerge's), never taken.
    bool any_text() const {
        return std::any_of(numbers.begin(), numbers.end(),
                           [](const auto& n) { return !n.second.text.empty() && !n.second.fuzzy; });
    }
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

// A msgid of the PO file, to be compared with the English text of its
// GROUP.NUMBER once English is read.
struct PoId {
    int group = 0, number = 0;
    int line = 0;  // of the msgid
    std::string id;
};

// The PO file's entries as the import takes them, gathered entry by entry
// while the file is read: the first header entry, the translations by group
// and number, and the msgid of every entry with a GROUP.NUMBER. Problems go
// to `problems`, in the order of the entries, for the caller to report after
// those of the header entry.
struct PoEntries {
    std::optional<Entry> header;
    std::map<int, PoGroup> groups;
    std::vector<PoId> ids;
    Diagnostics problems;

    void take(Entry&& e, const std::string& po_file);
};

void PoEntries::take(Entry&& e, const std::string& po_file) {
    if (e.header()) {
        if (header) problems.error(po_file, e.id_line, "a second header entry");
        else header = std::move(e);
        return;
    }
    if (!e.context) {
        problems.error(po_file, e.id_line, "an entry without a msgctxt: each names its GROUP.NUMBER there");
        return;
    }
    int g, n;
    if (!parse_key(*e.context, g, n)) {
        problems.error(po_file, e.context_line, "msgctxt \"" + *e.context + "\" must be GROUP.NUMBER, as \"54.3\"");
        return;
    }
    ids.push_back({g, n, e.id_line, std::move(e.id)});
    PoGroup& group = groups[g];
    if (auto it = group.numbers.find(n); it != group.numbers.end()) {
        problems.error(po_file, e.context_line,
                       "msgctxt \"" + key(g, n) + "\" is given twice (first at line " +
                           std::to_string(it->second.context_line) + ")");
        return;
    }
    if (e.plural) problems.error(po_file, e.id_line, "a plural entry: catalog texts have no plural forms");
    if (group.numbers.empty()) group.first_line = e.line;
    group.numbers[n] = {.text = std::move(e.str),
                        .line = e.str_line,
                        .entry_line = e.line,
                        .context_line = e.context_line,
                        .fuzzy = e.flags.count("fuzzy") != 0,
                        .comments = std::move(e.comments)};
}

void check_header_entry(const std::optional<Entry>& header, const std::string& po_file, const std::string& name,
                        Diagnostics& diags) {
    const Entry* it = header ? &*header : nullptr;
    if (!it) {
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

void check_english_ids(const std::vector<PoId>& ids, const Catalog& english, const std::string& po_file,
                       Diagnostics& diags) {
    for (const PoId& e : ids) {
        const cat::Text* t = english.find(e.group, e.number);
        if (t && t->text() != e.id)
            diags.error(po_file, e.line,
                        "the msgid is not the English text of " + key(e.group, e.number) + " (" + t->message.file +
                            ":" + std::to_string(t->message.line) +
                            "): English has changed since the export; export again and carry the translations over");
    }
}

std::string message_line(int number, const std::string& text) {
    return text.empty() ? std::to_string(number) : std::to_string(number) + " " + encode_text(text);
}

// A group file to write, with the PO line of each of its message lines.
struct Planned {
    GroupFile file;
    std::vector<int> po_lines;  // by file line from 1: the PO line of its message, 0 for other lines
    int first_line = 0;         // the group's first PO entry
    // The PO line that a problem at `line` of the new file is reported at.
    int po_line(int line) const {
        const bool message = line >= 1 && static_cast<size_t>(line) <= po_lines.size() && po_lines[line - 1];
        return message ? po_lines[static_cast<size_t>(line) - 1] : first_line;
    }
};

// A group's texts by number, now and after the import: what planning it
// works out, needed until its fuzzy entries and fingerprints are settled.
struct GroupTexts {
    std::map<int, std::string> before, after;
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

// The group file as it would be after the import. A file there now that
// reads cleanly keeps every line but those of the texts that change and the
// translator comments that the PO file changes; new numbers go after the
// line of the number before them, with their comments. The header comment
// stays as it is: the PO file gives it only as an extracted comment, which
// is the export's, not the translator's. A file that does not read is
// written anew, in number order.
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

// A fuzzy entry imports only where its text is stale: the translator has
// seen that English changed and not finished the new translation. Its
// msgstr is kept as a draft, and the text stays stale. A fuzzy entry of a
// number that the catalog does not hold is a guess (msgmerge makes them):
// it is left out, with a warning. Any other fuzzy entry is refused.
void check_fuzzy(int g, const PoGroup& group, const GroupTexts& p, const Catalog& english,
                 const cat::Fingerprints& fingerprints, const std::string& po_file, Diagnostics& diags) {
    for (const auto& [n, t] : group.numbers) {
        if (!t.fuzzy) continue;
        const cat::Text* e = english.find(g, n);
        auto now = p.before.find(n);
        const bool stale = now != p.before.end() && cat::standing(now->second, e ? &e->text() : nullptr,
                                                                  fingerprints.find(g, n)) == cat::Standing::stale;
        if (now == p.before.end()) {
            if (!t.text.empty())
                diags.warning(po_file, t.entry_line,
                              "the entry is marked fuzzy, and " + key(g, n) +
                                  " is not translated yet: its msgstr is not taken; check it, then remove the flag");
        } else if (!stale) {
            diags.error(po_file, t.entry_line, "the entry is marked fuzzy: check the translation, then remove the flag");
        }
    }
}

// The fingerprints of group `g` after the import: each text that the PO
// file gives, not fuzzy, and each text kept in English, is made from the
// English text of now; an empty text has none; the others stay as they
// were. Returns whether any changed.
bool update_fingerprints(int g, const PoGroup& group, const std::map<int, std::string>& after, const Catalog& english,
                         std::map<cat::TextKey, std::string>& fingerprints) {
    bool changed = false;
    for (const auto& [n, text] : after) {
        const cat::Text* e = english.find(g, n);
        if (!e || !cat::needs_fingerprint(text, e->text())) {
            changed |= fingerprints.erase({g, n}) != 0;
            continue;
        }
        auto t = group.numbers.find(n);
        if (text == e->text() || (t != group.numbers.end() && !t->second.fuzzy && !t->second.text.empty())) {
            auto [it, fresh] = fingerprints.try_emplace({g, n}, e->text());
            changed |= fresh || it->second != e->text();
            it->second = e->text();
        }
    }
    // Texts that the group no longer holds.
    for (auto it = fingerprints.lower_bound({g, std::numeric_limits<int>::min()});
         it != fingerprints.end() && it->first.first == g;) {
        if (after.count(it->first.second)) {
            ++it;
        } else {
            it = fingerprints.erase(it);
            changed = true;
        }
    }
    return changed;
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

std::optional<std::vector<GroupFile>> plan_import(const std::string& po_file, std::string po_content,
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
    // The fingerprints first, before the PO file's entries: they last to the
    // end, and the entries, let go group by group, then leave room in one
    // piece for the new group files and the checker's model of them. Their
    // problems are reported below, in their place.
    Diagnostics fingerprint_problems;
    cat::Fingerprints fingerprints = cat::read_fingerprints(catalog_dir, fingerprint_problems);
    // The PO file is read into what the import takes of it, and let go.
    PoEntries po;
    read_entries(po_content, po_file, run, [&](Entry&& e) { po.take(std::move(e), po_file); });
    std::string().swap(po_content);
    auto header = read_catalog_header(catalog_dir, run);
    const fs::path header_path = catalog_dir / "catalog.txt";
    SourceFile header_file{header_path.string(), {}};
    if (!header || !read_file(header_path, header_file.content) ||
        !translated_catalog(header->name, header_file.path, run)) {
        report();
        return std::nullopt;
    }
    check_header_entry(po.header, po_file, header->name, run);
    for (const Diagnostic& d : po.problems.list()) run.add(d);
    std::map<int, PoGroup>& groups = po.groups;
    if (groups.empty() && run.errors() == 0) run.error(po_file, 0, "the PO file holds no entry to import");

    std::set<int> group_numbers;
    for (const auto& [g, group] : groups) group_numbers.insert(g);
    // Held through a pointer, to let the checker's models go before the
    // fingerprints are written out.
    auto ws = std::make_unique<cat::Workspace>(data_dir);
    const Catalog* english = read_english(*ws, english_dir, group_numbers, run);
    if (!english || groups.empty()) {
        report();
        return std::nullopt;
    }
    check_english_ids(po.ids, *english, po_file, run);
    std::vector<PoId>().swap(po.ids);
    check_whole_groups(groups, *english, po_file, run);

    // The group files as they would be, read and checked as the catalog's.
    // A group that the catalog does not hold and that the PO file gives no
    // text of (a merge with the template brings every English group) stays
    // out. Each group's translations are let go once it is planned.
    const std::string folder = folder_name(catalog_dir);
    const auto existing = group_paths(catalog_dir);
    for (const Diagnostic& d : fingerprint_problems.list()) run.add(d);
    bool fingerprints_changed = false;
    std::vector<Planned> planned;
    for (auto& [g, group] : groups) {
        if (existing.count(g) || group.any_text()) {
            GroupTexts texts;
            planned.push_back(
                plan_group(g, group, path_for(existing, catalog_dir, g), header_file, folder, *english, texts));
            check_fuzzy(g, group, texts, *english, fingerprints, po_file, run);
            fingerprints_changed |= update_fingerprints(g, group, texts.after, *english, fingerprints.texts);
        }
        std::map<int, Translation>().swap(group.numbers);
    }
    if (planned.empty() && run.errors() == 0)
        run.error(po_file, 0, "the PO file translates no text of a new group, and holds no group of the catalog");
    {
        std::map<std::string, const Planned*> by_path;
        CatalogSource source = *header;
        source.dir = catalog_dir;
        Diagnostics found;
        for (const Planned& p : planned) {
            by_path[p.file.path.string()] = &p;
            SourceRead one = parse_catalog(folder, {header_file, {p.file.path.string(), p.file.content}}, found);
            if (one.clean())
                source.messages.insert(source.messages.end(), std::make_move_iterator(one.source.messages.begin()),
                                       std::make_move_iterator(one.source.messages.end()));
        }
        const auto catalog = cat::analyse(std::move(source));
        Diagnostics read_again;  // problems of reading what the context holds are not this import's
        cat::Context context = ws->context(catalog_dir, *catalog, read_again, &fingerprints);
        context.english = english;
        cat::lint(*catalog, context, found);

        // The checker's problems, at the PO entries that they come from.
        for (const Diagnostic& d : found.list()) {
            if (d.file == catalog->dir) continue;  // groups that this import does not write
            auto it = by_path.find(d.file);
            if (it == by_path.end()) run.add(d);
            else run.add({po_file, it->second->po_line(d.line), d.severity, d.message});
        }
    }
    english = nullptr;
    ws.reset();
    malloc_trim(0);  // the models' memory goes back before the fingerprints are written out
    if (!report()) return std::nullopt;
    std::vector<GroupFile> files;
    for (Planned& p : planned) files.push_back(std::move(p.file));
    if (fingerprints_changed) {
        GroupFile f;
        f.path = fingerprints.file;
        f.content = cat::format_fingerprints(header->name, fingerprints.texts);
        f.changed = true;
        f.fingerprints = true;
        files.push_back(std::move(f));
    }
    return files;
}

std::optional<Refreshed> refresh_fingerprints(const fs::path& catalog_dir, const fs::path& english_dir,
                                              Diagnostics& diags) {
    const int errors_before = diags.errors();
    SourceRead read = read_catalog(catalog_dir, diags);
    if (!read.clean()) return std::nullopt;
    if (!translated_catalog(read.source.name, (catalog_dir / "catalog.txt").string(), diags)) return std::nullopt;
    const std::string name = read.source.name;
    const auto translation = cat::analyse(std::move(read.source));
    const cat::Fingerprints now = cat::read_fingerprints(catalog_dir, diags);
    std::set<int> groups;
    for (const auto& [g, texts] : translation->groups) groups.insert(g);
    cat::Workspace ws{fs::path()};
    const Catalog* english = read_english(ws, english_dir, groups, diags);
    if (!english || diags.errors() != errors_before) return std::nullopt;

    Refreshed r;
    std::map<cat::TextKey, std::string> after;
    std::map<std::string, std::map<int, std::pair<int, std::string>>> copies;  // file -> line -> number, English
    for (const cat::Text& t : translation->texts) {
        const cat::Text* e = english->find(t.group(), t.number());
        if (!e || !cat::needs_fingerprint(t.text(), e->text())) continue;
        const std::string* from = now.find(t.group(), t.number());
        const cat::Standing standing = cat::standing(t, e, &now);
        switch (standing) {
            case cat::Standing::kept_behind: copies[t.message.file][t.message.line] = {t.number(), e->text()}; break;
            case cat::Standing::untracked: ++r.recorded; break;
            case cat::Standing::stale: ++r.updated; break;
            case cat::Standing::kept:
                r.recorded += !from;
                r.updated += from && *from != e->text();
                break;
            default: break;
        }
        r.translated += standing != cat::Standing::kept && standing != cat::Standing::kept_behind;
        after[{t.group(), t.number()}] = e->text();
    }
    for (const auto& [k, text] : now.texts) r.removed += !after.count(k);
    // The copies of English texts of before take the English text of now:
    // their lines alone change.
    for (const auto& [file, lines] : copies) {
        std::string content;
        if (!read_file(file, content)) {
            diags.error(file, 0, "cannot read the group file again");
            return std::nullopt;
        }
        Lines l = split(content);
        for (const auto& [line, copy] : lines) {
            l.lines[static_cast<size_t>(line) - 1] = message_line(copy.first, copy.second);
            ++r.copies;
        }
        r.files.push_back({file, join(l), true, false});
    }
    GroupFile sidecar;
    sidecar.path = now.file;
    sidecar.content = cat::format_fingerprints(name, after);
    sidecar.fingerprints = true;
    std::string old;
    sidecar.changed = !read_file(now.file, old) || old != sidecar.content;
    r.files.push_back(std::move(sidecar));
    return r;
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
