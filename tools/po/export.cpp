// Export and template: the translated core catalog, or the English one,
// as PO entries, with a header entry made from the catalogs' stamps.
#include <algorithm>
#include <ctime>
#include <map>
#include <set>

#include "checker/fingerprints.h"
#include "checker/rules.h"
#include "common/atomic_file.h"
#include "po/catalogs.h"
#include "po/group_lines.h"
#include "po/po_catalog.h"
#include "po/po_file.h"
#include "source/source.h"

namespace fs = std::filesystem;

namespace txc::po {

namespace {

using namespace detail;
using txc::read_file;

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

}  // namespace txc::po
