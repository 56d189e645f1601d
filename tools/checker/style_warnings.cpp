// Warnings: what is likely a slip but may be meant.
#include <cctype>
#include <map>

#include "rules.h"
#include "text.h"

namespace txc::cat {

namespace {

// Groups whose texts are data rather than prose.
bool structured(const Catalog& cat, int g) {
    if (cat.name == icon_catalog) return true;
    return cat.core() && (keyword_list_group(g) || type_row_group(g) || g == colour_group || g == month_group);
}

class Warn {
public:
    Warn(Diagnostics& diags) : diags_(diags) {}
    void operator()(const char* kind, const Text& t, const std::string& message) {
        ++counts[kind];
        diags_.warning(t.message.file, t.message.line, message);
    }
    std::map<std::string, int> counts;

private:
    Diagnostics& diags_;
};

std::string plural(size_t n, const char* what) {
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

// Letters, characters beyond ASCII and the apostrophe inside "n'est".
bool word_char(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80 || c == '\'';
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// A word written twice in a row, with only blanks between: "the the".
void repeated_word(const Text& t, Warn& warn) {
    const std::string& s = t.text();
    std::string prev;
    size_t i = 0;
    bool only_blanks = false;  // between the previous word and this one
    while (i < s.size()) {
        if (!word_char(s[i])) {
            only_blanks = only_blanks && s[i] == ' ';
            ++i;
            continue;
        }
        size_t j = i;
        while (j < s.size() && word_char(s[j])) ++j;
        // A word begins after a blank or at the start, not inside "%s" or "&&".
        const bool whole = i == 0 || s[i - 1] == ' ';
        std::string word = lower(std::string_view(s).substr(i, j - i));
        if (whole && only_blanks && word == prev) {
            warn("repeated word", t, "the word '" + s.substr(i, j - i) + "' is written twice in a row");
            return;
        }
        prev = whole ? word : "";
        only_blanks = j < s.size() && s[j] == ' ';
        i = j;
    }
}

void compare_with_english(const Catalog& cat, const Text& t, const Text& e, Warn& warn) {
    const std::string& s = t.text();
    const std::string& es = e.text();
    if (s == es) return;
    if (leading_blanks(s) != leading_blanks(es))
        warn("blanks", t,
             "the text begins with " + plural(leading_blanks(s), "blank") + ", the English text with " +
                 std::to_string(leading_blanks(es)));
    if (trailing_blanks(s) != trailing_blanks(es))
        warn("blanks", t,
             "the text ends with " + plural(trailing_blanks(s), "blank") + ", the English text with " +
                 std::to_string(trailing_blanks(es)));
    if (markup(s) || markup(es)) {
        const auto tags = markup_tags(s), etags = markup_tags(es);
        if (etags.empty() || tags.empty()) {
            warn("markup", t, etags.empty() ? "the text is markup, but the English text holds no markup"
                                            : "the English text is markup, but this text holds no tags");
        } else if (tags != etags) {
            size_t k = 0;
            while (k < tags.size() && k < etags.size() && tags[k] == etags[k]) ++k;
            const std::string have = k < tags.size() ? tags[k] : "nothing";
            const std::string want = k < etags.size() ? etags[k] : "nothing";
            warn("markup", t, "the markup differs from the English template: " + have + " where English has " + want);
        }
        return;
    }
    if (structured(cat, t.group())) return;
    const std::string p = closing_punctuation(s), ep = closing_punctuation(es);
    if (p != ep)
        warn("punctuation", t,
             "the text ends with " + (p.empty() ? std::string("no closing punctuation") : "a " + p) +
                 ", the English text with " + (ep.empty() ? std::string("none") : "a " + ep));
}

// The text with its mnemonic markers taken out, so that two labels that
// differ only in the access letter count as one translation.
std::string without_markers(const std::string& s) {
    std::string out = s;
    auto markers = marker_positions(s);
    for (auto it = markers.rbegin(); it != markers.rend(); ++it) out.erase(*it, 1);
    return out;
}

}  // namespace

std::map<std::string, int> warn_style(const Catalog& cat, const Context& ctx, Diagnostics& diags) {
    const Catalog* english = ctx.english;
    Warn warn(diags);
    std::map<std::string, const Text*> translations;  // English text -> its first translation
    for (const Text& t : cat.texts) {
        if (t.empty()) continue;
        if (!structured(cat, t.group()) && !markup(t.text()) && !view_definition(t.text())) repeated_word(t, warn);
        if (!english || !cat.translated()) continue;
        const Text* e = english_text(t, *english, ctx.shape);
        if (!e) continue;
        compare_with_english(cat, t, *e, warn);
        auto [it, first] = translations.emplace(e->text(), &t);
        if (!first && without_markers(it->second->text()) != without_markers(t.text()))
            warn("translation", t,
                 "the English text \"" + e->text() + "\" is translated differently at " + it->second->message.file +
                     ":" + std::to_string(it->second->message.line));
    }
    return warn.counts;
}

}  // namespace txc::cat
