// Which English text each translated text was made from. A translated
// catalog keeps them beside its group files, in english.fingerprints: one
// line a translated text, "GROUP.NUMBER TEXT", TEXT the English text as it
// read when the translation was made (or last confirmed), escaped as in the
// group files; sorted by group and number; "#" comments. The English text
// itself, not a hash of it: a reviewer reads in a diff what changed, and the
// PO export gives it to translators as the entry's previous msgid.
//
// Every text of a translation that has an English text to follow has a
// fingerprint: a translated text (it differs from English) and a text kept
// in English alike. A translated text is stale when its fingerprint is no
// longer the English text; untracked when it has none. A text kept in
// English follows English by itself: once English changes, a text that is
// still its fingerprint is a copy of the English text of before, counted and
// exported as kept in English, which txcpo refresh (or the import of its
// entry) brings up to the English text of now.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "checker/model.h"
#include "common/diagnostics.h"

namespace txc::cat {

inline constexpr std::string_view fingerprints_name = "english.fingerprints";

using TextKey = std::pair<int, int>;  // group, number

struct Fingerprints {
    std::string file;                      // where they are (or would be) kept
    bool exists = false;                   // the file is there
    std::map<TextKey, std::string> texts;  // the English text each was made from
    // Where each of `texts` stands in the file, sorted by key: a vector, as
    // a second map would cost as much again as the keys and lines it holds.
    std::vector<std::pair<TextKey, int>> lines;

    const std::string* find(int group, int number) const {
        auto it = texts.find({group, number});
        return it == texts.end() ? nullptr : &it->second;
    }
    // The line of the fingerprint of `k` in the file; 0 for one that the
    // file does not hold (added since it was read).
    int line_of(TextKey k) const;
};

// Reads the fingerprints of the catalog folder `dir`; a folder without the
// file has none (exists false). Every bad line is an error at its line.
Fingerprints read_fingerprints(const std::filesystem::path& dir, Diagnostics& diags);
Fingerprints parse_fingerprints(const std::string& file, std::string_view content, Diagnostics& diags);

// The file's content for `texts`, in group and number order.
std::string format_fingerprints(const std::string& catalog_name, const std::map<TextKey, std::string>& texts);

enum class Standing {
    not_translated,  // empty, or no English text to follow
    kept,            // equal to English
    kept_behind,     // a copy of the English text of before, which it follows
    current,
    stale,
    untracked,
};

// How a text stands to its English text, by the English text it was made
// from (null: no fingerprint).
Standing standing(std::string_view text, const std::string* english, const std::string* from);
// The same for the text `t` of a catalog.
Standing standing(const Text& t, const Text* english, const Fingerprints* fingerprints);

// Whether a text has a fingerprint: it has a text, and so has English.
inline bool needs_fingerprint(std::string_view text, std::string_view english) {
    return !text.empty() && !english.empty();
}

}  // namespace txc::cat
