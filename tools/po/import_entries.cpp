// The import's reading of the PO file: each entry taken by its
// GROUP.NUMBER, and checked against the header and the English texts.
#include "po/import_entries.h"

#include <charconv>

#include "checker/shape.h"
#include "po/catalogs.h"
#include "po/po_catalog.h"

namespace txc::po::detail {

using cat::Catalog;

namespace {

// "54.3" -> 54, 3.
bool parse_key(std::string_view s, int& group, int& number) {
    const size_t dot = s.find('.');
    if (dot == std::string_view::npos) return false;
    // The whole part must be a number: from_chars stops at the first character that it cannot use,
    // so comparing `end` refuses "3x", and "1.2.3", whose second part is "2.3". Leading zeros
    // pass, so "054.3" and "54.3" are the same key.
    auto whole = [](std::string_view part, int& value, int lo, int hi) {
        if (part.empty() || part[0] == '+') return false;
        auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
        return ec == std::errc() && end == part.data() + part.size() && value >= lo && value <= hi;
    };
    // The group is read first, and a failure there leaves `number` unset, so both outputs count
    // only when the result is true.
    return whole(s.substr(0, dot), group, 0, 32767) && whole(s.substr(dot + 1), number, -32768, 32767);
}

}  // namespace

void PoEntries::take(Entry&& e, const std::string& po_file) {
    if (e.header()) {
        // The first header entry wins; a later one is reported and dropped.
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
    // Recorded before the duplicate check, so the msgid of a repeated key is compared with English
    // too.
    ids.push_back({g, n, e.id_line, std::move(e.id)});
    // A group made here gets a number in the same call, since a duplicate needs one already there.
    // So no group is left empty, and each has its `first_line`.
    PoGroup& group = groups[g];
    if (auto it = group.numbers.find(n); it != group.numbers.end()) {
        problems.error(po_file, e.context_line,
                       "msgctxt \"" + key(g, n) + "\" is given twice (first at line " +
                           std::to_string(it->second.context_line) + ")");
        return;
    }
    // No return here: the entry is still stored, so check_whole_groups does not also report its
    // number as missing.
    if (e.plural) problems.error(po_file, e.id_line, "a plural entry: catalog texts have no plural forms");
    // Must come before the insertion below, which ends the emptiness that marks the group's first
    // entry.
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
    // A regional variant of the wanted language passes: for "de", "de_AT" begins with "de_" and is
    // taken, while "deu" is not. It does not work the other way: "zh" is refused where "zh_TW" is
    // wanted.
    if (lang.empty())
        diags.error(po_file, it->str_line, "the header entry names no Language: " + name + " is in '" + want + "'");
    else if (lang != want && lang.substr(0, want.size() + 1) != want + "_")
        diags.error(po_file, it->str_line,
                    "the PO file's Language is '" + lang + "', but " + name + " is in '" + want + "'");
    std::string type = header_field(it->str, "Content-Type");
    // Lower case lets "UTF-8" and "utf-8" both match; the unsigned char parameter keeps tolower
    // from getting a negative value, which is undefined.
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
    if (type.find("charset=utf-8") == std::string::npos)
        diags.error(po_file, it->str_line, "the PO file's Content-Type must say charset=UTF-8");
}

// Works from English to the PO file only: a number that English lacks is not reported here. An
// entry refused for its msgctxt was not stored, so its number counts as missing too. Must run
// before plan_import empties each group's `numbers`.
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

// The comparison is exact, blanks and line feeds included. An id that English does not hold is
// passed over.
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

}  // namespace txc::po::detail
