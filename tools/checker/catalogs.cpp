#include "catalogs.h"

#include <algorithm>

#include "text.h"

namespace txc::cat {

bool CharacterSet::holds(char32_t c) const {
    if (listed.find(c) != std::u32string::npos) return true;
    return std::any_of(ranges.begin(), ranges.end(), [c](auto r) { return c >= r.first && c <= r.second; });
}

namespace {

CharacterSet letters(std::u32string list) {
    CharacterSet set;
    set.listed = list;
    for (char32_t c : list) set.description += (set.description.empty() ? "" : " ") + utf8(c);
    return set;
}

std::vector<CatalogRules> make_catalogs() {
    std::vector<CatalogRules> all;
    all.reserve(10);
    auto core = [&](const char* name, const char* locale, CharacterSet chars) -> CatalogRules& {
        CatalogRules r;
        r.name = name;
        r.locale = locale;
        r.core = true;
        r.translated = std::string_view(name) != english_core;
        r.characters = std::move(chars);
        all.push_back(std::move(r));
        return all.back();
    };

    CharacterSet latin_cyrillic;
    latin_cyrillic.ranges = {{0xC0, 0xD6}, {0xD8, 0xF6}, {0xF8, 0x24F}, {0x1E00, 0x1EFF}, {0x400, 0x4FF}};
    latin_cyrillic.description = "Latin letters with diacritics and Cyrillic letters";
    core("txc004en", "English", latin_cyrillic).characters_group = 154;

    core("txc004fr", "French", letters(U"éèàêôîçâûï")).listed_characters = true;
    core("txc004de", "German", letters(U"üäößÖÜÄ")).listed_characters = true;
    core("txc004it", "Italian", letters(U"èàéòùÈìÀ")).listed_characters = true;
    core("txc004pl", "Polish", letters(U"łężąśćóńźŻŁŚĄ")).listed_characters = true;

    CharacterSet hangul;
    hangul.ranges = {{0xAC00, 0xD7A3}};
    hangul.description = "Hangul syllables (no Hanja, no CJK punctuation)";
    core("txc004ko", "Korean", hangul).markers = MarkerStyle::parenthesized;

    CharacterSet ideographs;
    ideographs.ranges = {{0x3400, 0x4DBF}, {0x4E00, 0x9FFF}, {0xF900, 0xFAFF}};
    ideographs.listed = U"\u3002";
    ideographs.description =
        "CJK ideographs and the ideographic full stop; brackets, colons, exclamation and question marks are ASCII";
    CatalogRules& zt = core("txc004zt", "Traditional Chinese", ideographs);
    zt.markers = MarkerStyle::parenthesized;
    zt.only_forms = std::vector<std::string>{"%s", "%d", "%8b"};

    CatalogRules icons;
    icons.locale = "English";
    icons.name = "txc054en";
    icons.only_forms = std::vector<std::string>{};
    all.push_back(icons);

    CatalogRules dialogs;
    dialogs.locale = "English";
    dialogs.name = "txc073en";
    dialogs.only_forms = std::vector<std::string>{"%s", "%*s", "%32s", "%8b", "%b", "%d", "%%", "%2z", "%3z"};
    all.push_back(dialogs);

    CatalogRules security;
    security.locale = "English";
    security.name = "txc163en";
    security.only_conversions = "szybnmdivx";
    all.push_back(security);
    return all;
}

}  // namespace

const std::vector<CatalogRules>& all_catalogs() {
    static const std::vector<CatalogRules> all = make_catalogs();
    return all;
}

const CatalogRules* rules_for(std::string_view name) {
    for (const CatalogRules& r : all_catalogs())
        if (r.name == name) return &r;
    return nullptr;
}

bool keyword_list_group(int g) {
    static const int groups[] = {131, 134, 144, 145, 149, 229, 276, 277, 296,
                                 300, 318, 354, 358, 370, 427, 544, 548};
    return std::find(std::begin(groups), std::end(groups), g) != std::end(groups);
}

bool type_row_group(int g) {
    return g == 64 || g == 617;
}

}  // namespace txc::cat
