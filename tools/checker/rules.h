// The stages of lint. Each reports what it finds as diagnostics at the line
// of the message concerned (or of its group file) and goes on, so that one run
// reports every problem.
#pragma once

#include <map>
#include <string>

#include "checker/language.h"
#include "checker/model.h"
#include "checker/shape.h"
#include "common/diagnostics.h"

namespace txc::cat {

struct Fingerprints;

// What a catalog is checked against besides itself.
struct Context {
    const Shape* shape = nullptr;                // the catalog's expected shape
    const Catalog* english = nullptr;            // txc004en, for a translated core catalog
    const Catalog* icons = nullptr;              // txc054en, for the icon numbers of view definitions
    const Shape* icon_shape = nullptr;           // txc054en's shape (its placeholder numbers)
    bool complete = false;                       // declared complete in catalogs/COMPLETE
    const Language* language = nullptr;          // catalogs/LANGUAGE.md, where there is one
    const Fingerprints* fingerprints = nullptr;  // of a translated core catalog: what each text was made from
};

// Every text on its own: encoding, characters, directives and where they
// stand, length, and the record markers that no text may hold.
void check_texts(const Catalog& catalog, Diagnostics& diags);

// The groups with a structure of their own: keyword lists, colour rows, type
// rows, the month names and number rows of 154, the font-library errors of
// 756, prompt texts, icon names, placeholders and the icons of view definitions.
void check_groups(const Catalog& catalog, const Context& context, Diagnostics& diags);

// A translated core catalog against the English one: directives, opening
// directive, mnemonic markers and prompts of each text that its shape holds
// (the others are wrong already).
void check_translation(const Catalog& catalog, const Catalog& english, const Shape* shape, Diagnostics& diags);

// The choice letters of the prompts of a catalog that is not translated:
// each letter is the first letter of the word it names, and no two choices
// of a prompt share one (a translation is checked against English instead).
void check_prompt_letters(const Catalog& catalog, Diagnostics& diags);

// Warnings: blanks and closing punctuation that differ from English, a word
// written twice, markup that differs from the English template, one English
// text translated in two ways (a text kept in English is no translation), and
// a screen whose labels are partly translated and partly English (see
// screens.h). Returns the count of each kind.
std::map<std::string, int> warn_style(const Catalog& catalog, const Context& context, Diagnostics& diags);

// Stale tracking of a translated core catalog: a warning "stale" at each
// text whose English has changed since it was translated, "untracked" at
// each translated text without a fingerprint (when the catalog keeps them),
// and at each fingerprint of a text that is not translated. Returns the
// count of stale and untracked texts.
struct StaleCounts {
    int stale = 0, untracked = 0;
};
StaleCounts check_stale(const Catalog& catalog, const Context& context, Diagnostics& diags);

// The English text that a translated text is compared with: there, written,
// and at a number that the translation's shape holds.
const Text* english_text(const Text& text, const Catalog& english, const Shape* shape);

// All of the above, and the catalog's shape.
void lint(const Catalog& catalog, const Context& context, Diagnostics& diags);

}  // namespace txc::cat
