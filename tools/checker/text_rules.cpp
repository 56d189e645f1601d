// The rules that every text obeys on its own.
#include <algorithm>
#include <set>

#include "checker/rules.h"
#include "checker/text.h"
#include "image/interface.h"

namespace txc::cat {

namespace {

// An exclusive bound in bytes, not characters: check_text rejects a text whose size equals it, so
// the longest accepted text is one byte shorter.
constexpr size_t text_limit = image_interface::text_length_limit;  // as the descriptor gives it

// Texts by which a record of the image is found in its file.
const char* const record_keys[] = {TXC_RECORD_MARKER, TXC_HOTFIX_KEY, TXC_DESCRIPTION_KEY};

// Collects a text's problems once each, then reports them at its line.
class Report {
public:
    // Keeps references to the text and the diagnostics, so both must outlive the report.
    // check_text makes a new one for each text, so the same message can still appear for another
    // text.
    Report(const Text& t, Diagnostics& diags) : t_(t), diags_(diags) {}
    void error(const std::string& message) {
        // The message itself is the key: the same wrong character five times in a text gives one
        // error, while two different characters give two.
        if (seen_.insert(message).second) diags_.error(t_.message.file, t_.message.line, message);
    }

private:
    const Text& t_;
    Diagnostics& diags_;
    std::set<std::string> seen_;
};

// Besides the curly quotes this takes in guillemets, CJK corner brackets and the full-width forms.
// check_characters asks it before it looks at the catalog's own set, so listing such a character
// there does not admit it.
bool typographic_quote(char32_t c) {
    return (c >= 0x2018 && c <= 0x201F) || c == 0x2039 || c == 0x203A || c == 0xAB || c == 0xBB ||
           (c >= 0x300C && c <= 0x300F) || (c >= 0x301D && c <= 0x301F) || c == 0xFF02 || c == 0xFF07;
}
// The minus sign U+2212 and the small and full-width hyphens count as dashes too.
bool typographic_dash(char32_t c) {
    return (c >= 0x2010 && c <= 0x2015) || c == 0x2212 || c == 0x2E3A || c == 0x2E3B || c == 0xFE58 || c == 0xFE63 ||
           c == 0xFF0D;
}
bool ellipsis(char32_t c) {
    return c == 0x2026 || c == 0x22EF || c == 0xFE19;
}
// U+2060 has no width, but it forbids a line break just as the no-break blanks do, so it is
// refused with them.
bool no_break_space(char32_t c) {
    return c == 0xA0 || c == 0x202F || c == 0x2007 || c == 0x2060;
}

// The first branch that matches gives a character its one message, so order matters: line feed,
// carriage return and tab come before the general control test, which would otherwise swallow
// them, and the catalog's own character rules come last, after what no catalog may hold.
void check_characters(const Catalog& cat, const Text& t, Report& report) {
    const CatalogRules& rules = *cat.rules;
    for (char32_t c : t.chars) {
        // Printable ASCII passes at once. 0x7F is left out of the range so that it reaches the
        // control character branch.
        if (c >= 0x20 && c < 0x7F) continue;
        if (c == '\n') report.error("a line feed: write a line break as %n");
        else if (c == '\r') report.error("a carriage return: write a line break as %n");
        else if (c == '\t') report.error("a tab: write indentation with blanks and columns with a t directive");
        else if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) report.error("control character " + code_point(c));
        else if (c == 0xFEFF) report.error("a byte-order mark (U+FEFF)");
        else if (c > 0xFFFF) report.error("character " + code_point(c) + " lies beyond the Basic Multilingual Plane");
        else if (typographic_quote(c))
            report.error("typographic quotation mark " + describe(c) +
                         ": quotation marks are the ASCII apostrophe and double quotation mark");
        else if (typographic_dash(c)) report.error("typographic dash " + describe(c) + ": write a dash as '-' or '--'");
        else if (ellipsis(c))
            report.error("ellipsis character " + describe(c) + ": write an ellipsis as three full stops");
        else if (no_break_space(c)) report.error("no-break space " + code_point(c) + ": write a blank");
        else if (rules.characters.empty())
            report.error("character " + describe(c) + ": " + cat.name + " is ASCII only");
        else if (rules.characters_group && t.group() != *rules.characters_group)
            report.error("character " + describe(c) + ": characters beyond ASCII stand only in group " +
                         std::to_string(*rules.characters_group) + " of " + cat.name);
        else if (!rules.characters.holds(c))
            report.error("character " + describe(c) + " is not one of " + cat.name + "'s characters beyond ASCII (" +
                         rules.characters.description + ")");
    }
}

// Joins with commas and a final "and": one form gives "a", two give "a and b", three give "a, b
// and c". An empty list gives an empty string, so the caller words that case itself.
std::string forms_list(const std::vector<std::string>& forms) {
    std::string out;
    for (size_t i = 0; i < forms.size(); ++i) out += (i == 0 ? "" : i + 1 == forms.size() ? " and " : ", ") + forms[i];
    return out;
}

// Tells whether the first `end` bytes are one upper-case word: a capital, then capitals, digits or
// underscores. "NOTE" before a directive at position 4 passes; "NOTE " with a blank before
// position 5 does not. `end` must not exceed the length of the text.
bool leading_upper_word(std::string_view s, size_t end) {
    if (end == 0 || !(s[0] >= 'A' && s[0] <= 'Z')) return false;
    return std::all_of(s.begin(), s.begin() + end,
                       [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; });
}

// Walks the directives in text order and judges each by its position and its direct predecessor.
// The opening count is kept per line, the count of %m for the whole text.
void check_directives(const Catalog& cat, const Text& t, Report& report) {
    const CatalogRules& rules = *cat.rules;
    const std::string& s = t.text();
    for (const BadPercent& b : t.scan.bad) report.error(b.message);
    const auto& ds = t.scan.directives;
    const char prompt = prompt_marker(s);
    int opening_on_line = 0;
    std::string first_opening;
    int marks = 0;
    for (size_t k = 0; k < ds.size(); ++k) {
        const Directive& d = ds[k];
        const Directive* prev = k > 0 ? &ds[k - 1] : nullptr;
        // True when no character stands between the two directives. after_n asks for %n itself,
        // while line_start accepts whatever line_break() accepts, and the start of the text.
        const bool after_prev = prev && prev->end() == d.pos;
        const bool after_n = after_prev && prev->is("%n");
        const bool line_start = d.pos == 0 || (after_prev && prev->line_break());
        // Text may stand between the break and this directive, so adjacency is not asked. The
        // reset has to precede the `continue` below: if an unknown form follows the break, the
        // next directive no longer sees the break as its predecessor, and the old line's count
        // would run on.
        if (prev && prev->line_break()) opening_on_line = 0;

        if (!known_form(d.form)) {
            report.error("'" + d.form + "' is not one of the directive forms in use");
            continue;
        }
        // An unset list means no restriction, while a list that is set but empty forbids every
        // directive.
        if (rules.only_forms &&
            std::find(rules.only_forms->begin(), rules.only_forms->end(), d.form) == rules.only_forms->end())
            report.error(rules.only_forms->empty()
                             ? cat.name + " holds no directive: '" + d.form + "'"
                             : "'" + d.form + "': " + cat.name + " uses only " + forms_list(*rules.only_forms));
        if (rules.only_conversions && rules.only_conversions->find(d.conversion) == std::string::npos) {
            std::vector<std::string> letters;
            for (char c : *rules.only_conversions) letters.push_back(std::string(1, c));
            report.error("'" + d.form + "': " + cat.name + " uses only the " + forms_list(letters) + " conversions");
        }

        if (d.opening()) {
            // %-1z is stricter than the other opening directives: even the start of the text is
            // refused, since no %n precedes it.
            if (d.is("%-1z")) {
                if (!after_n) report.error("%-1z stands only at the start of a later line, right after %n");
            } else if (!(d.pos == 0 || after_n || (prompt && d.pos > 0 && s[d.pos - 1] == prompt) ||
                         leading_upper_word(s, d.pos))) {
                report.error("the opening directive " + d.form +
                             " stands at the start of the text, right after %n, after the choice marker of a "
                             "prompt text or after a leading upper-case word");
            }
            // Comparing with exactly 2 reports a line once, however many more openings follow.
            // first_opening still holds the earlier form here, because it is set only when the
            // count is 1.
            if (++opening_on_line == 2)
                report.error("a line holds two opening directives (" + first_opening + " and " + d.form + ")");
            if (opening_on_line == 1) first_opening = d.form;
        }
        if (d.tab()) {
            // Tab forms fall into three classes: these belong at position 0, %7t right after %n,
            // and the remaining ones anywhere but at the start of a line.
            static const std::set<std::string> at_start = {"%t", "%*t", "%-3t", "%+10t", "%+12t", "%+15t"};
            if (at_start.count(d.form)) {
                if (d.pos != 0) report.error(d.form + " stands only at the start of a text");
            } else if (d.is("%7t")) {
                if (!after_n) report.error("%7t stands only right after %n");
            } else if (line_start) {
                report.error(d.form + " stands between the cells of a table row, not at the start of a line");
            }
        }
        if (d.is("%m")) ++marks;
        if (d.is("%3a") && !after_n) report.error("%3a stands only right after %n, at the start of a statement line");
        // The whole text is compared, so even one extra blank makes %U an error.
        if (d.is("%U") && s != "%3z%UNUSED.") report.error("%U stands only in the text \"%3z%UNUSED.\"");
    }
    // Four marks pass here for any text of that group in a core catalog; check_exceptions then
    // sees that no second text uses the allowance. Two, three or five marks are errors there too.
    const bool four_marks_allowed = cat.core() && t.group() == many_marks_group && marks == 4;
    if (marks > 1 && !four_marks_allowed)
        report.error("%m stands at most once in a text (" + std::to_string(marks) + " here)");
}

void check_text(const Catalog& cat, const Text& t, Diagnostics& diags) {
    Report report(t, diags);
    const std::string& s = t.text();
    check_characters(cat, t, report);
    check_directives(cat, t, report);
    if (s.size() >= text_limit)
        report.error("the text has " + std::to_string(s.size()) + " bytes; no text reaches " +
                     std::to_string(text_limit));
    // A text with the same bytes would be a second match for that search, so the key may not occur
    // even inside a longer text.
    for (const char* key : record_keys)
        if (s.find(key) != std::string::npos)
            report.error(std::string("the text holds \"") + key +
                         "\", by which a record of the image is found in the file");
    // "&Save && E&xit" has two markers and is reported; "&Save && Exit" has one, as the doubled
    // sign does not count. Texts that do not read as labels are not held to this.
    if (label_with_marker(s) && marker_positions(s).size() > 1)
        report.error("a label carries one mnemonic marker; this one has " + std::to_string(marker_positions(s).size()) +
                     " (write a plain '&' as '&&')");
}

// The two exceptions that a core catalog allows in one text of a group each.
void check_exceptions(const Catalog& cat, Diagnostics& diags) {
    if (!cat.core()) return;
    // The first text that uses the exception properly. Later ones are reported against its line,
    // and a text with a wrong count never takes the place.
    const Text* quoted = nullptr;
    if (auto* texts = cat.group(quoted_percent_group))
        for (const Text* t : *texts) {
            if (t->scan.quoted.empty()) continue;
            if (t->scan.quoted.size() != 2)
                diags.error(t->message.file, t->message.line,
                            "a percent sign before '\"' stands only in the one text of group " +
                                std::to_string(quoted_percent_group) + " that writes it twice (" +
                                std::to_string(t->scan.quoted.size()) +
                                " here): write a percent sign of the text as %%");
            else if (quoted)
                diags.error(t->message.file, t->message.line,
                            "only one text of group " + std::to_string(quoted_percent_group) +
                                " writes a percent sign before '\"'; another does at line " +
                                std::to_string(quoted->message.line));
            else quoted = t;
        }
    const Text* marked = nullptr;
    if (auto* texts = cat.group(many_marks_group))
        for (const Text* t : *texts) {
            // Other counts of %m are left to check_directives, which has already reported those
            // above one, so no text gets a second message for them.
            if (std::count_if(t->scan.directives.begin(), t->scan.directives.end(),
                              [](const Directive& d) { return d.is("%m"); }) != 4)
                continue;
            if (marked)
                diags.error(t->message.file, t->message.line,
                            "only one text of group " + std::to_string(many_marks_group) +
                                " holds %m four times; another does at line " + std::to_string(marked->message.line));
            else marked = t;
        }
}

}  // namespace

void check_texts(const Catalog& cat, Diagnostics& diags) {
    for (const Text& t : cat.texts)
        if (!t.empty()) check_text(cat, t, diags);
    // Runs over the whole catalog, because whether an exception is used twice cannot be seen from
    // a single text.
    check_exceptions(cat, diags);
}

}  // namespace txc::cat
