// Warnings: what is likely a slip but may be meant.
#include <cctype>
#include <initializer_list>
#include <map>
#include <string_view>

#include "checker/rules.h"
#include "checker/screens.h"
#include "checker/text.h"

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

// The word after a directive and the word before it, lower-case, as whole words.
std::string word_after(std::string_view s, size_t pos) {
    while (pos < s.size() && s[pos] == ' ') ++pos;
    size_t end = pos;
    while (end < s.size() && std::isalpha(static_cast<unsigned char>(s[end]))) ++end;
    return lower(s.substr(pos, end - pos));
}
std::string word_before(std::string_view s, size_t pos) {
    if (pos == 0 || s[pos - 1] != ' ') return {};
    size_t start = --pos;
    while (start > 0 && std::isalpha(static_cast<unsigned char>(s[start - 1]))) --start;
    return lower(s.substr(start, pos - start));
}

bool one_of(const std::string& word, std::initializer_list<std::string_view> words) {
    for (std::string_view w : words)
        if (word == w) return true;
    return false;
}

bool integer_form(const Directive& d) {
    return one_of(d.final_letters(), {"d", "i", "u", "ld", "li", "ll", "lld"});
}
bool number_form(const Directive& d) {
    return integer_form(d) || one_of(d.final_letters(), {"f", "g", "lf"});
}

// "since %d", "until %ld", "on %i", and "at %d" where nothing follows that
// the number counts ("at %d dots per inch") and nothing starts there
// ("a running number that starts at %d").
bool point_in_time(std::string_view s, const Directive& d, const std::string& after) {
    const std::string before = word_before(s, d.pos);
    if (s.compare(d.end(), 2, "%%") == 0) return false;
    if (one_of(before, {"on", "since", "until"})) return true;
    if (before != "at" || !one_of(after, {"", "by", "and", "from", "in", "for", "when"})) return false;
    const size_t at = d.pos - 3;  // the blank before "at"
    return !one_of(word_before(s, at), {"starts", "start", "begins", "begin", "numbering", "counting"});
}

// A directive whose family plainly contradicts the words next to it: a
// hexadecimal, octal or character form that counts things, an integer form
// that stands for a point in time, "percent" spelled out after a number.
void directive_fit(const Text& t, Warn& warn) {
    const std::string& s = t.text();
    for (const Directive& d : t.scan.directives) {
        const std::string after = word_after(s, d.end());
        const std::string letters = d.final_letters();
        if (one_of(letters, {"x", "lx", "o", "c"}) &&
            one_of(after, {"rows", "characters", "pages", "percent", "lines", "bytes", "members", "variables",
                           "entries", "items", "seconds", "records", "pixels", "days"}))
            warn("directive fit", t,
                 "'" + d.form + "' is not a count, but it counts " + after + ": write a count with %d or %ld");
        else if (integer_form(d) && point_in_time(s, d, after))
            warn("directive fit", t,
                 "'" + d.form + "' after '" + word_before(s, d.pos) +
                     "' is an integer form for a point in time: write a date or a time with a y form");
        else if (number_form(d) && after == "percent")
            warn("directive fit", t, "'" + d.form + " percent': write a percentage as " + d.form + "%%");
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
            warn("markup", t,
                 etags.empty() ? "the text is markup, but the English text holds no markup"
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
        if (!structured(cat, t.group()) && !markup(t.text()) && !view_definition(t.text())) {
            repeated_word(t, warn);
            if (!cat.translated()) directive_fit(t, warn);
        }
        if (!english || !cat.translated()) continue;
        const Text* e = english_text(t, *english, ctx.shape);
        if (!e) continue;
        compare_with_english(cat, t, *e, warn);
        // A text kept in English is no wording of its own: it neither sets
        // the translation of its English text nor differs from one, so that
        // a screen kept in English and a translated one may share a label.
        if (t.text() == e->text()) continue;
        auto [it, first] = translations.emplace(e->text(), &t);
        if (!first && without_markers(it->second->text()) != without_markers(t.text()))
            warn("translation", t,
                 "the English text \"" + e->text() + "\" is translated differently at " + it->second->message.file +
                     ":" + std::to_string(it->second->message.line));
    }
    if (english && cat.translated())
        for (const ScreenLanguages& s : screen_languages(cat, *english, ctx.shape))
            if (s.mixed())
                warn("mixed screen", *s.first,
                     "the screen of " + std::to_string(s.english.group) + "." + std::to_string(s.english.first()) +
                         (s.english.last() != s.english.first() ? "-" + std::to_string(s.english.last()) : "") +
                         " mixes languages: " + std::to_string(s.kept.size()) + " of " +
                         plural(s.kept.size() + s.translated.size(), "label") + " are in English (first: '" +
                         s.kept.front()->text() + "')");
    return warn.counts;
}

}  // namespace txc::cat
