// The screens of a catalog: its dialogs, menus, property pages, lists and the
// headings of its report blocks, as the texts of a group show them. A user
// reads a screen as a whole, so a translation shows each one in one language.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "checker/model.h"
#include "checker/shape.h"

namespace txc::cat {

// Whether a text reads as a label: a label, a title, a button, a menu item,
// a status text or a column heading, as opposed to a message. A label
//  - is not markup, a view definition or a prompt text;
//  - holds no opening directive, line break, tab position, mark or statement
//    ("%1z", "%n", "%t", "%m", "%a"): those belong to messages and reports;
//  - does not end a sentence: no full stop at its end ("..." may end a
//    label), no "?" or "!", and no full stop followed by a blank inside;
//  - is short: at most `label_length` characters.
// Labels may hold value directives ("Locked by %*s", "%u objects").
inline constexpr size_t label_length = 60;
bool reads_as_label(const Text& text);

// A run of labels in one group, in number order, between two texts that are
// not labels (or the group's start or end). Empty entries neither end a run
// nor belong to it. Groups whose texts are data (keyword lists, table rows,
// month names, the font-library errors) hold no screens.
struct Screen {
    int group = 0;
    std::vector<const Text*> labels;  // at least one
    int first() const { return labels.front()->number(); }
    int last() const { return labels.back()->number(); }
};
std::vector<Screen> screens(const Catalog& catalog);

// A screen of a translation, seen through its English one: which of its
// labels are translated and which are kept in English. A label that reads the
// same in both languages by nature counts as neither (see reads_the_same), nor
// does a label that the translation does not hold yet.
struct ScreenLanguages {
    Screen english;                       // the run, in the English catalog
    const Text* first = nullptr;          // the translation's first label of the run
    std::vector<const Text*> translated;  // the translation's texts
    std::vector<const Text*> kept;        // the translation's texts equal to English
    bool mixed() const { return !translated.empty() && !kept.empty(); }
};
std::vector<ScreenLanguages> screen_languages(const Catalog& translation, const Catalog& english, const Shape* shape);

// Whether a label kept in English reads the same in the translation's
// language by nature, so that it says nothing of the screen's language: it has
// no letters once its directives and markers are taken out ("%s", "...",
// "1:"); or its letters are all capitals, keywords and product words ("OK",
// "SQL", "WHERE"); or each of its words is one that the language writes as
// English does ("Name", "&Filter:" and "Format %*s" in German). Conservative:
// a label that this passes is never taken for English.
bool reads_the_same(const Text& english_label, const std::string& catalog_name);

// The words that a translated core catalog's language writes letter for
// letter as English does, as they stand in labels; none for other catalogs
// (Korean and Chinese write no word in Latin letters but keywords).
const std::set<std::string>& words_alike(const std::string& catalog_name);

}  // namespace txc::cat
