// What sets the catalogs apart for the checker: which are core catalogs
// and translations, the characters beyond ASCII that each may use, the
// narrower directive vocabularies, and how labels carry their mnemonic marker.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace txc::cat {

inline constexpr std::string_view english_core = "txc004en";
inline constexpr std::string_view icon_catalog = "txc054en";
inline constexpr int icon_group = 542;

enum class MarkerStyle {
    on_letter,      // "&" before a letter of the label: "N&om du fichier :"
    parenthesized,  // "(&X)" with the English letter: "名稱(&N):"
};

struct CharacterSet {
    std::u32string listed;                               // single characters
    std::vector<std::pair<char32_t, char32_t>> ranges;  // inclusive
    std::string description;                            // for diagnostics
    bool holds(char32_t c) const;
    bool empty() const { return listed.empty() && ranges.empty(); }
};

struct CatalogRules {
    std::string name;
    std::string locale;       // "French", for diagnostics
    std::string po_language;  // a translation's PO "Language" ("fr", "zh_TW"); empty for the others
    bool core = false;        // image number 004
    bool translated = false;  // a core catalog other than txc004en
    MarkerStyle markers = MarkerStyle::on_letter;
    CharacterSet characters;  // beyond ASCII; empty: ASCII only
    bool listed_characters = false;          // the set is a list of letters, used as a whole
    std::optional<int> characters_group;     // beyond ASCII only in this group
    // Directive vocabulary, narrower than the whole one where set.
    std::optional<std::vector<std::string>> only_forms;
    std::optional<std::string> only_conversions;
    // Words that a translation's language writes letter for letter as English
    // does, in its own right or taken over by its glossary (de "Explorer", it
    // "log", pl "folder"), as they stand in labels: a screen label made of
    // them is not taken for English. English words that a glossary merely
    // tolerates in running text ("Label" in French) are not among them.
    std::set<std::string> words_alike;
};

// The rules of a catalog by its name, or null for a name that is not one of
// the catalogs.
const CatalogRules* rules_for(std::string_view catalog_name);
const std::vector<CatalogRules>& all_catalogs();

// Groups of the core catalogs with a structure of their own.
bool keyword_list_group(int group);
inline constexpr int colour_group = 452;
inline constexpr int month_group = 154;
inline constexpr int font_error_group = 756;
inline constexpr int quoted_percent_group = 169;
inline constexpr int many_marks_group = 711;
bool type_row_group(int group);

}  // namespace txc::cat
