// The host's own language, as catalogs/LANGUAGE.md defines it: the names in
// the first column of its tables (statements, procedures, options, macro
// statements and functions, formats, placeholders). Lint checks that every
// keyword a text writes is one of them.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "common/diagnostics.h"

namespace txc::cat {

struct Language {
    std::set<std::string> macro_words;  // after "%%": "SET", "LOOP", "SUBSTR_M"
    std::set<std::string> words;        // statements, procedures, functions: "BUILD", "QUERY"
    std::set<std::string> options;      // with their equal sign where they take a value: "FROMROW="

    bool defines(std::string_view word) const { return words.count(std::string(word)) != 0; }
    bool defines_macro(std::string_view word) const { return macro_words.count(std::string(word)) != 0; }
    bool defines_option(std::string_view option) const { return options.count(std::string(option)) != 0; }
};

// Reads the names from the text of LANGUAGE.md: every name in backquotes in
// the first cell of a table row. "`%%SET`" is a macro word, "`FROMROW=`" an
// option, "`HEADLINE1`"-like numbered forms are named by their stem.
Language parse_language(std::string_view markdown);

// The file beside the catalog folders; nullopt when there is none.
std::optional<Language> read_language(const std::filesystem::path& file, Diagnostics& diags);

}  // namespace txc::cat
