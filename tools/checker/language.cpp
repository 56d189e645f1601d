/*
 * Turns the markdown tables of the language description into the sets of names that lint looks
 * words up in. parse_language walks the lines, takes the first cell of each table row and hands
 * its backquoted names to add_name, which files each by its spelling. A name of no known shape is
 * dropped without a diagnostic. read_language puts the file access in front.
 */
#include "checker/language.h"

#include <cctype>

#include "common/atomic_file.h"

namespace txc::cat {

namespace {

// "SUBSTR_M" passes; "12A", "Set" and the empty string do not. The casts keep isupper defined for
// bytes above 0x7F where char is signed.
bool upper_word(std::string_view s) {
    if (s.empty() || !std::isupper(static_cast<unsigned char>(s[0]))) return false;
    for (char c : s)
        if (!std::isupper(static_cast<unsigned char>(c)) && !std::isdigit(static_cast<unsigned char>(c)) && c != '_')
            return false;
    return true;
}

// One name as a table writes it: "%%SET", "FROMROW=", "BUILD", "MONEY12.2"
// (an example, not a name: skipped).
void add_name(std::string_view name, Language& lang) {
    if (name.substr(0, 2) == "%%") {
        name.remove_prefix(2);
        // A single letter passes in either case, so "%%a" is stored as "a"; anything longer must
        // be upper case.
        if (upper_word(name) || (name.size() == 1 && std::isalpha(static_cast<unsigned char>(name[0]))))
            lang.macro_words.insert(std::string(name));
        return;
    }
    if (!name.empty() && name.back() == '=') {
        if (upper_word(name.substr(0, name.size() - 1))) lang.options.insert(std::string(name));
        return;
    }
    if (upper_word(name)) {
        lang.words.insert(std::string(name));
        lang.options.insert(std::string(name));  // a bare option such as QUOTED
        return;
    }
    // A name of two words, "GROUP BY": its last word is defined only after the first.
    const size_t blank = name.find(' ');
    if (blank != std::string_view::npos && upper_word(name.substr(0, blank)) && upper_word(name.substr(blank + 1)))
        lang.words.insert(std::string(name));
}

}  // namespace

Language parse_language(std::string_view md) {
    Language lang;
    size_t at = 0;
    while (at < md.size()) {
        size_t end = md.find('\n', at);
        if (end == std::string_view::npos) end = md.size();
        std::string_view line = md.substr(at, end - at);
        // After a last line without a newline this is one past the size, which ends the loop.
        at = end + 1;
        if (line.size() < 2 || line[0] != '|') continue;
        const size_t cell_end = line.find('|', 1);
        if (cell_end == std::string_view::npos) continue;
        std::string_view cell = line.substr(1, cell_end - 1);
        // Backquotes are taken in pairs; an odd one at the end of the cell is ignored.
        for (size_t open = cell.find('`'); open != std::string_view::npos; open = cell.find('`', open)) {
            const size_t close = cell.find('`', open + 1);
            if (close == std::string_view::npos) break;
            add_name(cell.substr(open + 1, close - open - 1), lang);
            open = close + 1;
        }
    }
    return lang;
}

std::optional<Language> read_language(const std::filesystem::path& file, Diagnostics& diags) {
    std::error_code ec;
    // An absent file gives nullopt without a diagnostic; one that exists but cannot be read is an
    // error.
    if (!std::filesystem::exists(file, ec)) return std::nullopt;
    std::string text;
    if (!read_file(file, text)) {
        diags.error(file.string(), 0, "cannot read the file");
        return std::nullopt;
    }
    return parse_language(text);
}

}  // namespace txc::cat
