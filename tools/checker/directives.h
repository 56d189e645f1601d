// The directives that texts carry for the host's formatter: a percent sign,
// at most one flag (- + @), a width (digits or *), a precision (. digits),
// a length (l or ll) and one conversion letter; "%%" is one of its own.
// Scanning a text gives its directives in order and the places where a
// percent sign begins none.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace txc::cat {

struct Directive {
    size_t pos = 0;       // byte offset of the percent sign
    std::string form;     // the directive as written: "%-2n", "%@*s", "%%"
    char conversion = 0;  // the conversion letter; '%' for "%%"

    size_t end() const { return pos + form.size(); }
    // Length and conversion together: "s", "ld", "lld", "ll", "%".
    std::string final_letters() const;
    bool is(std::string_view f) const { return form == f; }
    bool opening() const { return conversion == 'z' || conversion == 'Z'; }
    bool line_break() const { return conversion == 'n'; }
    bool tab() const { return conversion == 't'; }
};

struct BadPercent {
    size_t pos = 0;
    std::string message;
};

struct DirectiveScan {
    std::vector<Directive> directives;
    std::vector<BadPercent> bad;  // percent signs that break the grammar
    std::vector<size_t> quoted;   // percent signs directly before '"' (see below)
};

// Scans a text. With `percent_before_quote`, a percent sign directly before a
// double quotation mark is taken as a plain character and listed in `quoted`
// instead of `bad` (one text of the core catalogs' group 169 writes two).
DirectiveScan scan_directives(std::string_view text, bool percent_before_quote);

// Length and conversion of a form: "s" for "%-16s", "lld", "ll" for "%@ll", "%".
std::string final_letters(std::string_view form);

// The forms that the catalogs use. Any other form is an error.
bool known_form(std::string_view form);
const std::vector<std::string>& known_forms();

}  // namespace txc::cat
