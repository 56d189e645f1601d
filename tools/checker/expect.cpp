/*
 * Reads the expected figures and sets the computed ones against them. parse_expected() refuses a
 * value that starts like a count but cannot be read as one, so that a mistyped number is not
 * quietly compared as words. tolerance_of() then tells from the value's spelling how it is to be
 * compared, figure_matches() applies that, and compare() does so for a whole list. The three
 * functions that read a value must agree on its syntax: a change to one form has to be made in
 * value_problem(), tolerance_of() and figure_matches() alike.
 */
#include "checker/expect.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>
#include <sstream>

#include "common/atomic_file.h"

namespace txc::cat {

namespace {

// A count: decimal digits only, no sign, at most 15 of them, so that no
// difference or tolerance of two counts can overflow.
bool parse_count(std::string_view s, long& n) {
    // The digits are checked first because from_chars would also accept a leading '-'. When this
    // test fails, `n` is left untouched, so callers may read it only after a true result.
    if (s.empty() || s.size() > 15 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    return ec == std::errc() && end == s.data() + s.size();
}

// Why an expected value cannot be compared, or "" when it can: a value that
// starts like a count (a digit, "~" or "-") and is one word must be a count,
// ~COUNT or a range LOW-HIGH.
std::string value_problem(const std::string& v) {
    // A blank anywhere makes the value a list of words, so "54 169 204" is accepted although it
    // starts with a digit.
    if (v.find(' ') != std::string::npos) return "";  // words
    const char c = v[0];
    if (!(c == '~' || c == '-' || (c >= '0' && c <= '9'))) return "";
    long n, m;
    if (c == '~')
        return parse_count(std::string_view(v).substr(1), n) ? "" : "'" + v + "': '~' takes a count, 0 to 15 digits";
    // Splits at the first '-'. "86-87" gives 86 and 87; "-5" has an empty lower part and
    // "10-20-30" the upper part "20-30", so both are refused. Equal bounds such as "5-5" are
    // allowed.
    const size_t dash = v.find('-');
    if (dash == std::string::npos) return parse_count(v, n) ? "" : "'" + v + "' is not a count (0 to 15 digits)";
    if (!parse_count(std::string_view(v).substr(0, dash), n) || !parse_count(std::string_view(v).substr(dash + 1), m))
        return "'" + v + "' is not a range LOW-HIGH of two counts";
    if (m < n) return "'" + v + "': the range ends before it begins";
    return "";
}

// A multiset ignores the order but keeps repetitions: "5 7" equals "7 5", while "5 5" differs from
// "5". Since "none" is dropped, it equals an empty value.
std::multiset<std::string> words_of(const std::string& s) {
    std::multiset<std::string> out;
    std::istringstream in(s);
    std::string w;
    while (in >> w)
        if (w != "none") out.insert(w);
    return out;
}

}  // namespace

std::optional<ExpectedFigures> read_expected(const std::filesystem::path& file, Diagnostics& diags) {
    std::string content;
    if (!read_file(file, content)) {
        diags.error(file.string(), 0, "cannot read the expected figures");
        return std::nullopt;
    }
    return parse_expected(file.string(), content, diags);
}

std::optional<ExpectedFigures> parse_expected(const std::string& file, const std::string& content, Diagnostics& diags) {
    // The diagnostics may already hold errors from elsewhere; only those added here make the
    // result null. Reading goes on after a bad line, so one run reports them all.
    const int errors_before = diags.errors();
    ExpectedFigures out;
    out.file = file;
    std::set<std::string> keys;
    std::istringstream in(content);
    std::string line;
    for (int lineno = 1; std::getline(in, line); ++lineno) {
        if (line.empty() || line[0] == '#') continue;
        const size_t sp = line.find(' ');
        // The value starts at the first character after the key that is not a blank. `start` is
        // npos when the line has no blank or only blanks after the key; a line that begins with a
        // blank has no key, which `sp == 0` catches.
        const size_t start = sp == std::string::npos ? sp : line.find_first_not_of(' ', sp);
        if (sp == 0 || start == std::string::npos) {
            diags.error(out.file, lineno,
                        "a figure line is 'key value'" + (sp == std::string::npos || sp == 0
                                                              ? std::string()
                                                              : ": '" + line.substr(0, sp) + "' has no value"));
            continue;
        }
        std::string key = line.substr(0, sp), value = line.substr(start);
        // The value begins with a character that is not a blank, so the search always finds one
        // and the erase removes trailing blanks only.
        value.erase(value.find_last_not_of(' ') + 1);
        // Handled before the value check, so that a catalog name may begin with a digit. A later
        // catalog line replaces an earlier one.
        if (key == "catalog") {
            out.catalog = value;
            continue;
        }
        if (std::string problem = value_problem(value); !problem.empty()) {
            diags.error(out.file, lineno, "figure '" + key + "': " + problem);
            continue;
        }
        // The repeated figure is still appended, but the error just reported makes the function
        // return nothing in the end.
        if (!keys.insert(key).second) diags.error(out.file, lineno, "figure '" + key + "' is given twice");
        out.figures.push_back({key, value, lineno});
    }
    if (out.catalog.empty()) diags.error(out.file, 0, "the figures name no catalog ('catalog NAME')");
    if (diags.errors() != errors_before) return std::nullopt;
    return out;
}

// Does not report errors: whatever is no count, ~COUNT or range counts as words, even "~" alone or
// "-5". A reversed range such as "87-86" is still a range here, and no figure can match it.
Tolerance tolerance_of(const std::string& e) {
    long n, m;
    if (e.size() > 1 && e[0] == '~' && parse_count(std::string_view(e).substr(1), n))
        return Tolerance::within_10_percent;
    const size_t dash = e.find('-');
    if (dash != std::string::npos && parse_count(std::string_view(e).substr(0, dash), n) &&
        parse_count(std::string_view(e).substr(dash + 1), m))
        return Tolerance::range;
    if (parse_count(e, n)) return Tolerance::exact;
    return Tolerance::words;
}

bool figure_matches(const std::string& actual, const std::string& e) {
    long a, n, m;
    switch (tolerance_of(e)) {
        // Compared as text, so "07" does not match "7".
        case Tolerance::exact: return actual == e;
        case Tolerance::within_10_percent:
            // The result can be ignored, as tolerance_of() has already parsed the same part. For
            // "~2035" the limit is 203.5, so 1832 to 2238 match; "~0" matches only zero.
            parse_count(std::string_view(e).substr(1), n);
            return parse_count(actual, a) && std::abs(static_cast<double>(a - n)) <= 0.1 * static_cast<double>(n);
        case Tolerance::range: {
            const size_t dash = e.find('-');
            parse_count(std::string_view(e).substr(0, dash), n);
            parse_count(std::string_view(e).substr(dash + 1), m);
            return parse_count(actual, a) && a >= n && a <= m;
        }
        case Tolerance::words: return words_of(actual) == words_of(e);
    }
    return false;
}

std::vector<Comparison> compare(const Figures& actual, const ExpectedFigures* expected) {
    std::vector<Comparison> out;
    std::set<std::string> done;
    if (expected)
        for (const ExpectedFigure& e : expected->figures) {
            // Null when the figure was not computed. Such a figure never matches, not even an
            // expected "none", which figure_matches() would find equal to the empty string shown
            // in its place.
            const Figure* f = find_figure(actual, e.key);
            Comparison c{e.key, f ? f->value : "", e.value, tolerance_of(e.value), false};
            c.matches = f && figure_matches(f->value, e.value);
            out.push_back(c);
            done.insert(e.key);
        }
    // What nothing is expected of is listed as matching, so an additional figure is no failure.
    // With a null `expected`, all computed figures end up here.
    for (const Figure& f : actual)
        if (!done.count(f.key)) out.push_back({f.key, f.value, "", Tolerance::exact, true});
    return out;
}

}  // namespace txc::cat
