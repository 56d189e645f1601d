/*
 * Loads, looks up and writes the English texts behind a translation, and judges a text against
 * them. read_fingerprints finds the file and hands its content to parse_fingerprints, which fills
 * a map of texts and a parallel vector of line numbers. line_of bisects that vector, so the parser
 * must leave it sorted. format_fingerprints writes the form that the parser reads, with
 * encode_text as the counterpart of decode_text. standing combines the text, the English of now
 * and the stored English into one verdict.
 */
#include "checker/fingerprints.h"

#include <algorithm>
#include <charconv>

#include "common/atomic_file.h"
#include "source/source.h"

namespace fs = std::filesystem;

namespace txc::cat {

namespace {

// Accepts a single spelling for each number: "0" and "54" pass, while "", "+5", "05" and "-0"
// fail. Trailing characters, overflow and values outside lo to hi fail as well. value may already
// be changed when the result is false.
bool whole_number(std::string_view s, int& value, int lo, int hi) {
    if (s.empty() || s[0] == '+' || (s.size() > 1 && s[0] == '0') || (s.size() > 1 && s.substr(0, 2) == "-0"))
        return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    return ec == std::errc() && end == s.data() + s.size() && value >= lo && value <= hi;
}

}  // namespace

Fingerprints parse_fingerprints(const std::string& file, std::string_view content, Diagnostics& diags) {
    Fingerprints fp;
    fp.file = file;
    fp.exists = true;
    int lineno = 0;
    TextKey last{-1, 0};
    bool any = false;
    for (size_t pos = 0; pos < content.size();) {
        size_t nl = content.find('\n', pos);
        // A last line without a line feed runs to the end of the content; pos then passes the size
        // and ends the loop.
        if (nl == std::string_view::npos) nl = content.size();
        std::string_view line = content.substr(pos, nl - pos);
        pos = nl + 1;
        ++lineno;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line[0] == '#') continue;
        // Only the first blank separates, so the text may hold blanks itself. Without one, substr
        // takes the whole line as the key, and a bad key is reported before a missing text.
        const size_t blank = line.find(' ');
        const std::string_view key = line.substr(0, blank);
        const size_t dot = key.find('.');
        int g = 0, n = 0;
        if (dot == std::string_view::npos || !whole_number(key.substr(0, dot), g, 0, max_group) ||
            !whole_number(key.substr(dot + 1), n, min_message, max_message)) {
            diags.error(file, lineno, "a fingerprint line is GROUP.NUMBER, one blank and the English text (54.3 ...)");
            continue;
        }
        if (blank == std::string_view::npos || blank + 1 == line.size()) {
            diags.error(file, lineno, "the fingerprint of " + std::string(key) + " gives no English text");
            continue;
        }
        std::string text, problem;
        int column = 0;
        if (!decode_text(line.substr(blank + 1), text, problem, column)) {
            // Moves the column from the text to the line: in "54.3 Save" the blank is at offset 4,
            // so column 1 becomes 1 + 4 + 1 = 6, where the "S" stands.
            diags.error(file, lineno, "column " + std::to_string(column + static_cast<int>(blank) + 1) + ": " + problem);
            continue;
        }
        const TextKey k{g, n};
        // The first fingerprint wins; a repeated one is reported and changes neither the map, the
        // lines nor last.
        if (fp.texts.count(k)) {
            // In a file in order the first is the one before; only a file
            // out of order (an error already) needs the search.
            auto first = k == last ? fp.lines.end() - 1
                                   : std::find_if(fp.lines.begin(), fp.lines.end(),
                                                  [&](const auto& kl) { return kl.first == k; });
            diags.error(file, lineno,
                        "a second fingerprint of " + std::string(key) + " (first at line " +
                            std::to_string(first->second) + ")");
            continue;
        }
        if (any && k < last)
            diags.error(file, lineno,
                        "the fingerprint of " + std::string(key) + " is out of order: they go by group and number");
        // Advances even after an error of order, and the text is kept. With 5.1, 9.1, 6.1, 7.1
        // only 6.1 is reported, as 7.1 is compared with 6.1.
        last = k;
        any = true;
        fp.texts[k] = std::move(text);
        fp.lines.emplace_back(k, lineno);
    }
    // Needed only after lines out of order; lower_bound in line_of depends on it.
    if (!std::is_sorted(fp.lines.begin(), fp.lines.end())) std::sort(fp.lines.begin(), fp.lines.end());
    return fp;
}

int Fingerprints::line_of(TextKey k) const {
    // Lines count from 1, so the pair with 0 sorts just before the entry of k and the search lands
    // on it.
    auto it = std::lower_bound(lines.begin(), lines.end(), std::pair{k, 0});
    return it != lines.end() && it->first == k ? it->second : 0;
}

Fingerprints read_fingerprints(const fs::path& dir, Diagnostics& diags) {
    const fs::path path = dir / std::string(fingerprints_name);
    Fingerprints none;
    none.file = path.string();
    std::error_code ec;
    // Does not follow links: a link whose target is gone is not taken for a missing file but goes
    // on to the read.
    if (fs::symlink_status(path, ec).type() == fs::file_type::not_found) return none;
    std::string content, problem;
    if (!txc::read_file(path, content, problem)) {
        diags.error(path.string(), 0, "cannot read the fingerprints: " + problem);
        // Tells a file that could not be read from one that is not there.
        none.exists = true;
        return none;
    }
    return parse_fingerprints(path.string(), content, diags);
}

std::string format_fingerprints(const std::string& catalog_name, const std::map<TextKey, std::string>& texts) {
    std::string out = "# " + catalog_name +
                      ": the English text that each translated text was made from, by GROUP.NUMBER.\n"
                      "# Written by txcpo import and txcpo refresh. A translated text whose English has changed since\n"
                      "# is stale; a text kept in English is its fingerprint, and follows English.\n";
    for (const auto& [k, text] : texts)
        out += std::to_string(k.first) + "." + std::to_string(k.second) + " " + encode_text(text) + "\n";
    return out;
}

// The order of the tests matters. Equality with English comes first, so a kept text needs no
// fingerprint. With English now "Store" and a fingerprint "Save", the text "Save" is kept_behind
// and "Sichern" is stale; with a fingerprint "Store", "Sichern" is current.
Standing standing(std::string_view text, const std::string* english, const std::string* from) {
    if (!english || !needs_fingerprint(text, *english)) return Standing::not_translated;
    if (text == *english) return Standing::kept;
    if (!from) return Standing::untracked;
    if (*from == text) return Standing::kept_behind;
    return *from == *english ? Standing::current : Standing::stale;
}

Standing standing(const Text& t, const Text* english, const Fingerprints* fingerprints) {
    return standing(t.text(), english ? &english->text() : nullptr,
                    fingerprints ? fingerprints->find(t.group(), t.number()) : nullptr);
}

}  // namespace txc::cat
