// Which English text each translated text was made from. A translated
// catalog keeps them beside its group files, in english.fingerprints: one
// line a translated text, "GROUP.NUMBER TEXT", TEXT the English text as it
// read when the translation was made (or last confirmed), escaped as in the
// group files; sorted by group and number; "#" comments. The English text
// itself, not a hash of it: a reviewer reads in a diff what changed, and the
// PO export gives it to translators as the entry's previous msgid.
//
// A text needs a fingerprint when it is translated: it has a text, the
// English entry has one, and the two differ. A text kept in English follows
// English by itself and has none. A translated text is stale when its
// fingerprint is no longer the English text; untracked when it has none.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "model.h"
#include "source/diagnostics.h"

namespace txc::cat {

inline constexpr std::string_view fingerprints_name = "english.fingerprints";

using TextKey = std::pair<int, int>;  // group, number

struct Fingerprints {
    std::string file;                    // where they are (or would be) kept
    bool exists = false;                 // the file is there
    std::map<TextKey, std::string> texts;  // the English text each was made from
    std::map<TextKey, int> lines;          // where each stands in the file

    const std::string* find(int group, int number) const {
        auto it = texts.find({group, number});
        return it == texts.end() ? nullptr : &it->second;
    }
};

// Reads the fingerprints of the catalog folder `dir`; a folder without the
// file has none (exists false). Every bad line is an error at its line.
Fingerprints read_fingerprints(const std::filesystem::path& dir, Diagnostics& diags);
Fingerprints parse_fingerprints(const std::string& file, std::string_view content, Diagnostics& diags);

// The file's content for `texts`, in group and number order.
std::string format_fingerprints(const std::string& catalog_name, const std::map<TextKey, std::string>& texts);

enum class Standing {
    not_translated,  // empty, kept in English, or no English text to follow
    current,
    stale,
    untracked,
};

// How the translated text `t` stands to its English text `english`.
Standing standing(const Text& t, const Text* english, const Fingerprints* fingerprints);

// Whether a text needs a fingerprint.
inline bool needs_fingerprint(std::string_view text, std::string_view english) {
    return !text.empty() && !english.empty() && text != english;
}

}  // namespace txc::cat
