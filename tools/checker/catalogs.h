// What sets the catalogs apart for the checker: which are core catalogs
// and translations, the characters beyond ASCII that each may use, the
// narrower directive vocabularies, and how labels carry their mnemonic marker.
#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace txc::cat {

inline constexpr std::string_view english_core = "txc004en";

// The icon catalog: group 542 names the icons by number, 1 to 1024; a
// number without an icon holds the placeholder text (as its SHAPE says), and
// the icon categories' titles stand at 2000 to 2013.
inline constexpr std::string_view icon_catalog = "txc054en";
inline constexpr int icon_group = 542;
inline constexpr int first_icon = 1, last_icon = 1024;
inline constexpr std::string_view icon_placeholder = "########";
inline constexpr int first_icon_title = 2000, last_icon_title = 2013;

enum class MarkerStyle {
    on_letter,      // "&" before a letter of the label: "N&om du fichier :"
    parenthesized,  // "(&X)" with the English letter: "名稱(&N):"
};

struct CharacterSet {
    std::u32string listed;                              // single characters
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
    CharacterSet characters;              // beyond ASCII; empty: ASCII only
    bool listed_characters = false;       // the set is a list of letters, used as a whole
    std::optional<int> characters_group;  // beyond ASCII only in this group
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
// Two keyword lists that run in parallel, item for item; they alone may
// fill a free slot with the item `unused_slot_item`.
inline constexpr int paired_keyword_lists[] = {276, 277};
inline constexpr std::string_view unused_slot_item = "#unused$";
bool paired_keyword_list(int group);
// Colour rows: a name blank-filled to 13 columns, red, green and blue.
inline constexpr int colour_group = 452;
// Month and weekday names, and rows of decimal numbers that begin with a
// blank; the English core catalog's only texts beyond ASCII.
inline constexpr int month_group = 154;
// Errors of the font library ("- ..."), numbered below
// `first_font_module`, and from there on texts that name a module ("... %s -").
inline constexpr int font_error_group = 756;
inline constexpr int first_font_module = 256;
// The group of the one text that writes a percent sign before '"' (twice),
// and the group of the one text that holds %m four times.
inline constexpr int quoted_percent_group = 169;
inline constexpr int many_marks_group = 711;
// The listing of procedure output, whose continuation lines are indented
// by `listing_indent` blanks.
inline constexpr int listing_group = 206;
inline constexpr size_t listing_indent = 6;
// The metadata server: its views, and the XML requests that the host sends
// it, which are the catalog's markup.
inline constexpr int metadata_group = 740;
// Tables of types: a count in entry 1, then a type name blank-filled to nine
// columns in each row.
inline constexpr int type_row_groups[] = {64, 617};
bool type_row_group(int group);

}  // namespace txc::cat
