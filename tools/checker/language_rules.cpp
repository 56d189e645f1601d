// The host's own language: every macro keyword after "%%" and every name
// that a text gives as a statement, procedure, function, loop, block, group,
// clause or step must be one that LANGUAGE.md defines.
#include "checker/language_rules.h"

#include <cctype>
#include <string_view>

#include "checker/text.h"

namespace txc::cat {

namespace {

bool keyword_char(char c) {
    return std::isupper(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) || c == '_';
}

// What a text calls the name before it: "the KEYS statement", "a LOOP block".
constexpr std::string_view kinds[] = {"statement", "procedure", "function", "loop", "block", "group", "clause", "step"};

// The kind word that starts at `i`, singular or plural, as a whole word.
std::string_view kind_at(std::string_view s, size_t i) {
    for (std::string_view k : kinds) {
        if (s.substr(i, k.size()) != k) continue;
        size_t j = i + k.size();
        if (j < s.size() && s[j] == 's') ++j;
        if (j == s.size() || !std::isalpha(static_cast<unsigned char>(s[j]))) return k;
    }
    return {};
}

// A name as defined, or its stem where it carries a number ("HEADLINE2").
bool defined(const Language& lang, std::string_view word) {
    if (lang.defines(word)) return true;
    while (!word.empty() && std::isdigit(static_cast<unsigned char>(word.back()))) word.remove_suffix(1);
    return !word.empty() && lang.defines(word);
}

class Checker {
public:
    Checker(const Text& t, const Language& lang, Diagnostics& diags) : t_(t), lang_(lang), diags_(diags) {}

    void macro_words() {
        const std::string& s = t_.text();
        for (size_t i = s.find("%%"); i != std::string::npos; i = s.find("%%", i + 2)) {
            size_t j = i + 2;
            while (j < s.size() && keyword_char(s[j])) ++j;
            const std::string_view word = std::string_view(s).substr(i + 2, j - i - 2);
            if (word.empty() || !std::isupper(static_cast<unsigned char>(word[0]))) continue;
            if (!lang_.defines_macro(word))
                report("'%%" + std::string(word) + "' is not a macro keyword of the host's language");
        }
    }

    // Upper-case names before a kind word, back through a list of them
    // ("the %%SET and %%ECHO statements"), and the procedure after APPLY.
    void named_words() {
        const std::string_view s = t_.text();
        for (size_t i = 0; i < s.size(); ++i) {
            if (i > 0 && std::isalpha(static_cast<unsigned char>(s[i - 1]))) continue;
            const std::string_view kind = kind_at(s, i);
            if (kind.empty() || i == 0 || s[i - 1] != ' ') continue;
            size_t end = i - 1;  // one past the name before the blank
            while (true) {
                size_t start = end;
                while (start > 0 && (keyword_char(s[start - 1]) || s[start - 1] == '-')) --start;
                const bool macro = start >= 2 && s.substr(start - 2, 2) == "%%";
                std::string_view name = s.substr(start, end - start);
                if (name.size() < 2 || !std::isupper(static_cast<unsigned char>(name[0]))) break;
                // "GROUP BY clause": a name of two words.
                size_t first = start;
                if (!macro && start >= 2 && s[start - 1] == ' ') {
                    first = start - 1;
                    while (first > 0 && keyword_char(s[first - 1])) --first;
                }
                if (first < start - 1 && lang_.defines(s.substr(first, end - first))) {
                    start = first;
                } else if (!macro) {
                    check_name(name, kind);  // macro words are checked on their own
                }
                const size_t before = macro ? start - 2 : start;
                if (!list_separator(s, before, end)) break;
            }
        }
        for (size_t i = s.find("APPLY "); i != std::string_view::npos; i = s.find("APPLY ", i + 1)) {
            size_t j = i + 6;
            while (j < s.size() && keyword_char(s[j])) ++j;
            const std::string_view name = s.substr(i + 6, j - i - 6);
            if (name.size() >= 2 && !defined(lang_, name))
                report("'" + std::string(name) + "' is not a procedure of the host's language");
        }
    }

private:
    void check_name(std::string_view name, std::string_view kind) {
        // "IF-THEN statement": each part is a word of its own.
        size_t at = 0;
        while (at <= name.size()) {
            size_t dash = name.find('-', at);
            if (dash == std::string_view::npos) dash = name.size();
            const std::string_view part = name.substr(at, dash - at);
            if (part.size() >= 2 && !defined(lang_, part))
                report("'" + std::string(part) + "' is not a " + std::string(kind == "procedure" ? "procedure" : "name") +
                       " of the host's language (it is called a " + std::string(kind) + " here)");
            at = dash + 1;
        }
    }

    // Whether ", ", " and ", " or " or ", and " stands right before `start`;
    // if so, `end` becomes the end of the name before it.
    static bool list_separator(std::string_view s, size_t start, size_t& end) {
        for (std::string_view sep : {", and ", ", or ", " and ", " or ", ", ", "/"}) {
            if (start >= sep.size() && s.substr(start - sep.size(), sep.size()) == sep) {
                end = start - sep.size();
                return end > 0;
            }
        }
        return false;
    }

    void report(const std::string& what) {
        diags_.error(t_.message.file, t_.message.line, what + " (catalogs/LANGUAGE.md)");
    }

    const Text& t_;
    const Language& lang_;
    Diagnostics& diags_;
};

}  // namespace

void check_language(const Catalog& cat, const Language& lang, Diagnostics& diags) {
    for (const Text& t : cat.texts) {
        if (t.empty() || markup(t.text())) continue;
        Checker check(t, lang, diags);
        check.macro_words();
        // The kind words are English: translations write theirs around the
        // same keywords, which the macro check covers.
        if (!cat.translated()) check.named_words();
    }
}

}  // namespace txc::cat
