/*
 * Splits each group of a core catalog into runs of short label texts and tells, per run, which
 * labels a translation has changed and which it still holds in English. screens builds the runs
 * with reads_as_label. screen_languages takes the English runs, looks up the same numbers in the
 * translation and sorts what it finds. Equal texts pass through reads_the_same first, so that
 * words written alike in both languages are not counted as English. The results point into the
 * catalogs, which must outlive them.
 */
#include "checker/screens.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "checker/rules.h"
#include "checker/text.h"

namespace txc::cat {

namespace {

// A catalog that is not a core one counts as data throughout, so screens returns nothing for it.
bool data_group(const Catalog& cat, int g) {
    return !cat.core() || keyword_list_group(g) || type_row_group(g) || g == colour_group || g == month_group ||
           g == font_error_group;
}

bool ends_with(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// The text without its directives and mnemonic markers.
std::string plain(const Text& t) {
    std::string out;
    const std::string& s = t.text();
    size_t at = 0;
    // Copies the stretches between directives, which relies on the directives standing in
    // ascending order of position.
    for (const Directive& d : t.scan.directives) {
        out += s.substr(at, d.pos - at);
        at = d.end();
    }
    out += s.substr(std::min(at, s.size()));
    const auto markers = marker_positions(out);
    // Erases from the back, since each removal would shift the markers after it.
    for (auto it = markers.rbegin(); it != markers.rend(); ++it) out.erase(*it, 1);
    return out;
}

}  // namespace

bool reads_as_label(const Text& t) {
    const std::string& s = t.text();
    if (t.empty() || markup(s) || view_definition(s) || prompt_marker(s)) return false;
    for (const Directive& d : t.scan.directives)
        if (d.opening() || d.line_break() || d.tab() || d.conversion == 'm' || d.conversion == 'a') return false;
    std::string_view end = s;
    end.remove_suffix(trailing_blanks(end));
    if ((ends_with(end, ".") && !ends_with(end, "...")) || ends_with(end, "?") || ends_with(end, "!")) return false;
    // A stop counts as an ellipsis when two more stand before it: in "Wait... done" the match is
    // at 6 and characters 4 and 5 are "..", so the text stays a label.
    for (size_t i = s.find(". "); i != std::string::npos; i = s.find(". ", i + 1))
        if (i < 2 || s.compare(i - 2, 2, "..") != 0) return false;
    return t.chars.size() <= label_length;
}

std::vector<Screen> screens(const Catalog& cat) {
    std::vector<Screen> out;
    for (const auto& [g, texts] : cat.groups) {
        if (data_group(cat, g)) continue;
        Screen run{g, {}};
        auto close = [&] {
            if (!run.labels.empty()) out.push_back(run);
            run.labels.clear();
        };
        for (const Text* t : texts) {
            // Skipped before the label test, because an empty text is no label and would otherwise
            // close the run.
            if (t->empty()) continue;
            if (reads_as_label(*t)) run.labels.push_back(t);
            else close();
        }
        close();
    }
    return out;
}

const std::set<std::string>& words_alike(const std::string& name) {
    static const std::set<std::string> none;
    const CatalogRules* rules = rules_for(name);
    return rules ? rules->words_alike : none;
}

bool reads_the_same(const Text& e, const std::string& catalog_name) {
    const std::string s = plain(e);
    std::vector<std::string> words;
    bool small = false;
    for (size_t i = 0; i < s.size();) {
        // The cast is needed because a negative char passed to isalpha is undefined; bytes of
        // non-ASCII letters can be negative.
        if (!std::isalpha(static_cast<unsigned char>(s[i]))) {
            ++i;
            continue;
        }
        size_t j = i;
        for (; j < s.size() && std::isalpha(static_cast<unsigned char>(s[j])); ++j)
            small = small || std::islower(static_cast<unsigned char>(s[j]));
        words.push_back(s.substr(i, j - i));
        i = j;
    }
    // Without a small letter the words are capitals only, so "SQL" needs no entry in the word
    // list.
    if (words.empty() || !small) return true;
    const auto& alike = words_alike(catalog_name);
    return std::all_of(words.begin(), words.end(), [&](const std::string& w) { return alike.count(w) != 0; });
}

std::vector<ScreenLanguages> screen_languages(const Catalog& cat, const Catalog& english, const Shape* shape) {
    std::vector<ScreenLanguages> out;
    for (const Screen& screen : screens(english)) {
        if (!cat.group(screen.group)) continue;
        ScreenLanguages seen{screen, nullptr, {}, {}};
        for (const Text* e : screen.labels) {
            const Text* t = cat.find(e->group(), e->number());
            // Numbers outside the translation's shape are passed over like missing ones; a null
            // shape skips that test.
            if (!t || t->empty() || (shape && !shape->holds(e->group(), e->number()))) continue;
            if (!seen.first) seen.first = t;
            if (t->text() != e->text()) seen.translated.push_back(t);
            else if (!reads_the_same(*e, cat.name)) seen.kept.push_back(t);
        }
        // A run of which the translation holds nothing has no line to report at, so it is dropped.
        if (seen.first) out.push_back(std::move(seen));
    }
    return out;
}

}  // namespace txc::cat
