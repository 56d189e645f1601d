/*
 * Splits a text into its directives and knows which forms are in use. scan_directives() goes from
 * percent sign to percent sign and lets read_directive() try the parts in their fixed order: flag,
 * width, precision, then length and conversion. The scan judges grammar only, while known_form()
 * judges vocabulary: "%5d" scans without complaint but is not a known form. A caller that wants
 * both checks has to pass each scanned form to known_form() itself.
 */
#include "checker/directives.h"

#include <algorithm>
#include <cctype>

namespace txc::cat {

namespace {

// Compares with ASCII ranges instead of calling std::isalpha, whose answer depends on the locale
// and which must not be given a negative char. Bytes of multibyte UTF-8 characters are thus never
// letters.
bool is_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

const char* const plain_percent = ": write a percent sign of the text as %%";

// Reads one directive at text[pos] == '%'. Returns its length, or 0 with
// `problem` set.
size_t read_directive(std::string_view text, size_t pos, Directive& d, std::string& problem) {
    size_t i = pos + 1;
    // Reads as NUL beyond the end, so the lookahead below needs no bounds checks: NUL is no flag,
    // digit or letter, and a directive cut short ends in an error.
    auto at = [&](size_t k) { return k < text.size() ? text[k] : '\0'; };
    // Tested first so that the pair is consumed together and its second percent sign cannot begin
    // another directive: "%%d" is "%%" followed by a plain 'd'.
    if (at(i) == '%') {
        d.pos = pos;
        d.form = "%%";
        d.conversion = '%';
        return 2;
    }
    if (i >= text.size()) {
        problem = "a percent sign ends the text" + std::string(plain_percent);
        return 0;
    }
    const char c = at(i);
    if (c == ' ') {
        problem = "'% ' would be a directive with a blank flag, which no directive uses" + std::string(plain_percent);
        return 0;
    }
    // Because '0' is refused here and again after a flag, a width never begins with zero: "%08b"
    // is an error, "%8b" is not.
    if (c == '#' || c == '0') {
        problem = std::string("the flag '") + c + "' is not used in directives";
        return 0;
    }
    if (c == '-' || c == '+' || c == '@') {
        ++i;
        const char c2 = at(i);
        if (c2 == '-' || c2 == '+' || c2 == '@' || c2 == '#' || c2 == ' ' || c2 == '0') {
            problem = "a directive takes at most one flag ('-', '+' or '@')";
            return 0;
        }
    }
    // The width is a star or digits, not both. In "%*5d" the '5' after the star fits no later
    // part, and the error quotes "%*5".
    if (at(i) == '*') {
        ++i;
    } else {
        size_t digits = i;
        while (is_digit(at(i))) ++i;
        // Without the test for at least one digit, "%$" would be reported as a positional
        // argument; it falls through to the general error instead.
        if (i > digits && at(i) == '$') {
            problem = "positional arguments ('%1$s') are not used in directives";
            return 0;
        }
    }
    if (at(i) == '.') {
        ++i;
        if (at(i) == '*') {
            problem = "a '*' precision is not used in directives";
            return 0;
        }
        // Stricter than printf, where a full stop without digits means precision zero: "%.f" is an
        // error here.
        if (!is_digit(at(i))) {
            problem = "a precision is a full stop and decimal digits";
            return 0;
        }
        while (is_digit(at(i))) ++i;
    }
    // Length and conversion: "ll" may stand alone ("%ll", "%@ll").
    if (at(i) == 'l' && at(i + 1) == 'l') i += is_letter(at(i + 2)) ? 3 : 2;
    else if (at(i) == 'l' && is_letter(at(i + 1))) i += 2;
    else if (is_letter(at(i))) i += 1;
    else {
        // Quotes the directive up to and including the character that broke it. At the end of the
        // text there is no such character, so the length is clipped: "%-5" has i = 3, asks for
        // four bytes and gets three.
        std::string seen(text.substr(pos, std::min<size_t>(i - pos + 1, text.size() - pos)));
        problem = "'" + seen + "' begins no directive" + plain_percent;
        return 0;
    }
    // Now `i` is just past the last letter. In "%-10lld" the flag moves it to 2, the width to 4
    // and "lld" to 7, giving a form of seven bytes with conversion 'd'. For a lone "%ll" the
    // conversion is 'l'.
    d.pos = pos;
    d.form = std::string(text.substr(pos, i - pos));
    d.conversion = text[i - 1];
    return i - pos;
}

}  // namespace

// Walks back over the trailing letters: "%-16s" stops at the '6' and gives "s". "%%" needs its own
// case, since a percent sign is no letter and the walk would give an empty string.
std::string final_letters(std::string_view form) {
    if (form == "%%") return "%";
    size_t k = form.size();
    while (k > 1 && is_letter(form[k - 1])) --k;
    return std::string(form.substr(k));
}

std::string Directive::final_letters() const {
    return cat::final_letters(form);
}

DirectiveScan scan_directives(std::string_view text, bool percent_before_quote) {
    DirectiveScan scan;
    for (size_t pos = text.find('%'); pos != std::string_view::npos; pos = text.find('%', pos)) {
        if (percent_before_quote && pos + 1 < text.size() && text[pos + 1] == '"') {
            scan.quoted.push_back(pos);
            ++pos;
            continue;
        }
        Directive d;
        std::string problem;
        size_t len = read_directive(text, pos, d, problem);
        if (len == 0) {
            // Zero can stand for failure because the shortest directive has two bytes. Only the
            // percent sign is skipped then, so that a directive right behind it is still found:
            // "%-%d" gives a bad percent at 0 and "%d" at 2.
            scan.bad.push_back({pos, problem});
            ++pos;
            continue;
        }
        scan.directives.push_back(std::move(d));
        pos += len;
    }
    return scan;
}

const std::vector<std::string>& known_forms() {
    // clang-format off
    static const std::vector<std::string> forms = {
        // s
        "%*s", "%s", "%@*s", "%8s", "%3s", "%16s", "%14.14s", "%.8s", "%24s", "%5s", "%32s",
        // z, Z
        "%1z", "%3z", "%2z", "%z", "%*z", "%-3z", "%-1z", "%4z", "%1Z",
        // y
        "%y", "%3y", "%2y", "%7y", "%1y", "%*y", "%6y",
        // b
        "%8b", "%32b", "%*b", "%-16b", "%b", "%17b", "%-50b", "%16b", "%6b", "%-*b", "%7b", "%1b", "%5b",
        "%13b", "%27b", "%28b", "%100b",
        // n
        "%n", "%-2n",
        // %
        "%%",
        // d
        "%d", "%@d", "%2d",
        // v
        "%@*v", "%*v", "%v",
        // m
        "%m", "%+22m", "%+6m",
        // u
        "%u",
        // t
        "%*t", "%t", "%+10t", "%7t", "%37t", "%52t", "%-3t", "%33t", "%44t", "%57t", "%59t", "%+12t",
        "%+15t",
        // ld, i, li, ll
        "%ld", "%@ld", "%-10ld", "%6ld", "%-8ld", "%i", "%@i", "%@li", "%li", "%ll", "%@ll",
        // g, c, f, w
        "%g", "%c", "%f", "%-7.2f", "%.70f", "%-32.99f", "%8.1f", "%-8.0f", "%w",
        // lld, lx, x, o
        "%-10lld", "%@lld", "%lx", "%x", "%4x", "%@x", "%6o", "%8o", "%*o",
        // a, S, lf, h, U, p, k
        "%3a", "%*S", "%lf", "%6h", "%U", "%p", "%8.1k",
    };
    // clang-format on
    return forms;
}

// Compares the whole spelling, flag and width included: "%-3z" is known, "%-2z" is not. A new
// width in a catalog therefore needs its own entry in the list.
bool known_form(std::string_view form) {
    const auto& forms = known_forms();
    return std::find(forms.begin(), forms.end(), form) != forms.end();
}

}  // namespace txc::cat
