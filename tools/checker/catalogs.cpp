/*
 * Keeps the checker's rules for the catalogs in one table and finds a catalog's rules by name. A
 * row starts from core() or english(), which fill in what the catalog is, and the chained setters
 * of Line then set what differs from the defaults. make_catalogs() copies the finished rules out
 * of their Line wrappers, and all_catalogs() keeps that one vector until the program ends, so a
 * pointer from rules_for() stays valid. The group tests at the end do not use the table: they
 * search fixed lists of group numbers.
 */
#include "checker/catalogs.h"

#include <algorithm>

#include "checker/text.h"

namespace txc::cat {

// Single characters and ranges add up, so a set may use both, as the ideographs do. An empty set
// holds nothing. ASCII gets no special treatment here: none of the sets below holds 'a', so a
// caller must let ASCII through itself.
bool CharacterSet::holds(char32_t c) const {
    if (listed.find(c) != std::u32string::npos) return true;
    return std::any_of(ranges.begin(), ranges.end(), [c](auto r) { return c >= r.first && c <= r.second; });
}

namespace {

// Builds the description from the letters themselves: the list "üä" is described as "ü ä", the
// first letter getting no blank because the description is still empty then.
CharacterSet letters(std::u32string list) {
    CharacterSet set;
    set.listed = list;
    for (char32_t c : list) set.description += (set.description.empty() ? "" : " ") + utf8(c);
    return set;
}

// Leaves `listed` empty; a caller that needs single characters besides the ranges adds them
// afterwards.
CharacterSet ranges(std::vector<std::pair<char32_t, char32_t>> list, const char* description) {
    CharacterSet set;
    set.ranges = std::move(list);
    set.description = description;
    return set;
}

// One catalog's line of the table below, and what it sets.
struct Line {
    CatalogRules rules;
    // Each setter returns the Line it was called on, mostly a temporary. That is sound only
    // because the array in make_catalogs() copies the Line before the temporary ends; a reference
    // kept to the result of a chain would dangle.
    Line& characters(CharacterSet set) {
        rules.characters = std::move(set);
        return *this;
    }
    Line& letters(std::u32string list) {  // these letters, all of them used
        // The qualified name is needed: inside Line, plain `letters` finds this member and not the
        // function above. Both this setter and characters() replace the whole set, but only this
        // one raises `listed_characters`, and characters() does not lower it again.
        rules.characters = txc::cat::letters(std::move(list));
        rules.listed_characters = true;
        return *this;
    }
    Line& characters_only_in(int group) {
        rules.characters_group = group;
        return *this;
    }
    Line& markers(MarkerStyle style) {
        rules.markers = style;
        return *this;
    }
    // An empty list is not the same as no call: it leaves the optional set and holding no form,
    // which narrows the vocabulary to nothing, while without the call the optional stays unset and
    // nothing is narrowed.
    Line& only_forms(std::vector<std::string> forms) {
        rules.only_forms = std::move(forms);
        return *this;
    }
    Line& only_conversions(std::string conversions) {
        rules.only_conversions = std::move(conversions);
        return *this;
    }
    Line& words_alike(std::set<std::string> words) {
        rules.words_alike = std::move(words);
        return *this;
    }
};

// A catalog of the core messages: txc004en, or a translation of it with the
// language code of its PO files.
Line core(const char* name, const char* locale, const char* po_language) {
    Line l;
    l.rules.name = name;
    l.rules.locale = locale;
    l.rules.po_language = po_language;
    l.rules.core = true;
    // The string_view makes this a comparison of characters; two `const char*` would be compared
    // by address. "txc004en" gives false, "txc004fr" true.
    l.rules.translated = std::string_view(name) != english_core;
    return l;
}

// A catalog of its own, in English: ASCII only, and the whole directive
// vocabulary unless narrowed.
Line english(const char* name) {
    Line l;
    l.rules.name = name;
    l.rules.locale = "English";
    return l;
}

// The catalogs, one line each (wrapped where long). A catalog is its folder
// under catalogs/ and its line here: the build, the tests and the benchmarks
// take the folders (cmake/catalogs.cmake), lint refuses a folder without a
// line, and a test a line without a folder.
std::vector<CatalogRules> make_catalogs() {
    // The gaps between the first three ranges are deliberate limits: 0xD7 and 0xF7 are the
    // multiplication and division signs, not letters.
    const CharacterSet latin_cyrillic =
        ranges({{0xC0, 0xD6}, {0xD8, 0xF6}, {0xF8, 0x24F}, {0x1E00, 0x1EFF}, {0x400, 0x4FF}},
               "Latin letters with diacritics and Cyrillic letters");
    const CharacterSet hangul = ranges({{0xAC00, 0xD7A3}}, "Hangul syllables (no Hanja, no CJK punctuation)");
    CharacterSet ideographs = ranges(
        {{0x3400, 0x4DBF}, {0x4E00, 0x9FFF}, {0xF900, 0xFAFF}},
        "CJK ideographs and the ideographic full stop; brackets, colons, exclamation and question marks are ASCII");
    // U+3002 lies outside all three ranges and is therefore added singly. This does not make the
    // set a list of letters that must all be used, since `listed_characters` stays false.
    ideographs.listed = U"\u3002";
    constexpr MarkerStyle parenthesized = MarkerStyle::parenthesized;

    const Line lines[] = {
        core("txc004en", "English", "").characters(latin_cyrillic).characters_only_in(month_group),
        core("txc004fr", "French", "fr")
            .letters(U"éèàêôîçâûï")
            .words_alike({"Apostrophe", "Cascade", "Date", "Description", "Format", "Formats", "Index", "Maximum",
                          "Message", "Minimum", "Notes", "Options", "Page", "Source", "Total", "Type", "Variable",
                          "Variables", "Version"}),
        core("txc004de", "German", "de")
            .letters(U"üäößÖÜÄ")
            .words_alike({"Details", "Engine", "Explorer", "Filter", "Format", "Index", "Maximum", "Minimum", "Name",
                          "Port", "Server", "Start", "Status", "Variable", "Version"}),
        core("txc004it", "Italian", "it")
            .letters(U"èàéòùÈìÀ")
            .words_alike({"Explorer", "File", "Log", "Output", "Password", "Server", "Zoom"}),
        core("txc004pl", "Polish", "pl").letters(U"łężąśćóńźŻŁŚĄ").words_alike({"Folder", "Format", "Port", "Status"}),
        core("txc004ko", "Korean", "ko").characters(hangul).markers(parenthesized),
        core("txc004zt", "Traditional Chinese", "zh_TW")
            .characters(ideographs)
            .markers(parenthesized)
            .only_forms({"%s", "%d", "%8b"}),
        english("txc054en").only_forms({}),
        english("txc073en").only_forms({"%s", "%*s", "%32s", "%8b", "%b", "%d", "%%", "%2z", "%3z"}),
        english("txc163en").only_conversions("szybnmdivx"),
    };
    std::vector<CatalogRules> all;
    for (const Line& l : lines) all.push_back(l.rules);
    return all;
}

}  // namespace

// Built on the first call, so that code running during static initialization also gets the
// complete table.
const std::vector<CatalogRules>& all_catalogs() {
    static const std::vector<CatalogRules> all = make_catalogs();
    return all;
}

// The whole name must match: "txc004" finds nothing. Callers have to expect null.
const CatalogRules* rules_for(std::string_view name) {
    for (const CatalogRules& r : all_catalogs())
        if (r.name == name) return &r;
    return nullptr;
}

// Groups 276 and 277 stand here too, so both this test and paired_keyword_list() hold for them.
// The search is linear and does not depend on the order of the numbers.
bool keyword_list_group(int g) {
    static const int groups[] = {131, 134, 144, 145, 149, 229, 276, 277, 296, 300, 318, 354, 358, 370, 427, 544, 548};
    return std::find(std::begin(groups), std::end(groups), g) != std::end(groups);
}

bool paired_keyword_list(int g) {
    return std::find(std::begin(paired_keyword_lists), std::end(paired_keyword_lists), g) !=
           std::end(paired_keyword_lists);
}

// Neither of these groups is among the keyword lists above, so a group is never both.
bool type_row_group(int g) {
    return std::find(std::begin(type_row_groups), std::end(type_row_groups), g) != std::end(type_row_groups);
}

}  // namespace txc::cat
