// The groups whose texts follow a structure of their own.
#include <algorithm>
#include <cctype>

#include "checker/rules.h"
#include "checker/text.h"

namespace txc::cat {

namespace {

// An empty string is not a number here, and a sign or a blank fails too.
bool digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void error_at(Diagnostics& diags, const Text& t, const std::string& message) {
    diags.error(t.message.file, t.message.line, message);
}

// The number of the group's last text: the shape's, or the source's while
// the shape is not known.
int last_number(const Catalog& cat, const Context& ctx, int g) {
    // The shape goes first so that a source that lacks its last rows is not judged by the wrong
    // end: if the shape ends at 12 and the source stops at 11, text 11 is still an inner row. The
    // fallback dereferences the group, so g must be in the catalog.
    if (ctx.shape && ctx.shape->holds_group(g)) return ctx.shape->last_number(g);
    return cat.group(g)->back()->number();
}

// Whether the catalog holds every number of the group that its shape lists.
bool whole(const Catalog& cat, const Context& ctx, int g) {
    if (!cat.group(g)) return false;
    // Without a shape there is nothing to compare with, and a group that is present counts as
    // whole.
    if (!ctx.shape || !ctx.shape->holds_group(g)) return true;
    for (int n : ctx.shape->groups.at(g))
        if (!cat.find(g, n)) return false;
    return true;
}

// --- keyword lists ----------------------------------------------------------

// "groups 276 and 277", for diagnostics.
std::string paired_lists_text() {
    return "groups " + std::to_string(paired_keyword_lists[0]) + " and " + std::to_string(paired_keyword_lists[1]);
}

// Checks one row and returns its items.
std::vector<std::string> keyword_row(const Text& t, bool last, bool fillers, Diagnostics& diags) {
    const std::string& s = t.text();
    const std::vector<std::string> items = keyword_items(s);
    // Looks at the raw text, not at the split items, to find commas with nothing between them. A
    // single comma at the end passes here and is judged below by the row's place.
    if (s.find(",,") != std::string::npos || s[0] == ',')
        error_at(diags, t, "an empty item in a keyword list (a comma with nothing before it)");
    const bool ends_with_comma = !s.empty() && s.back() == ',';
    for (size_t i = 0; i < items.size(); ++i) {
        const std::string& item = items[i];
        // Blanks inside an item separate a keyword from its aliases: "BOLD B" passes, while a
        // double blank or one at either edge fails.
        if (item.front() == ' ' || item.back() == ' ' || item.find("  ") != std::string::npos)
            error_at(diags, t,
                     "an item of a keyword list is a keyword and its aliases, separated by single blanks: '" + item +
                         "'");
        // A closing item is right in one place only, as the last item of the last text; the two
        // errors tell a wrong row from a wrong position in the right row.
        if (closing_item(item)) {
            if (!last) error_at(diags, t, "the closing item '" + item + "' ends the list: it stands in its last text");
            else if (i + 1 != items.size())
                error_at(diags, t, "the closing item '" + item + "' is the list's last item");
        } else if (item[0] == '#' && !(fillers && item == unused_slot_item)) {
            error_at(diags, t,
                     "'" + item + "' is neither a keyword nor a closing item (three to eight '#', perhaps one digit)" +
                         (fillers ? ""
                                  : "; '" + std::string(unused_slot_item) + "' fills free slots only in " +
                                        paired_lists_text()));
        }
    }
    // The comma joins a row to the next one, so the rule turns round at the last text, where
    // nothing follows.
    if (!last && !ends_with_comma) error_at(diags, t, "every row of a keyword list but the last ends with a comma");
    if (last) {
        if (ends_with_comma) error_at(diags, t, "the last row of a keyword list ends without a comma");
        if (items.empty() || !closing_item(items.back()))
            error_at(diags, t,
                     "the last text of a keyword list ends with the closing item: three to eight '#', "
                     "perhaps followed by one digit");
    }
    return items;
}

// Checks the rows of one list and returns its number of items, closing item and fillers included.
// Empty texts are skipped and add nothing. The group must exist, as it is dereferenced untested.
size_t check_keyword_list(const Catalog& cat, const Context& ctx, int g, Diagnostics& diags) {
    const int last = last_number(cat, ctx, g);
    const bool fillers = paired_keyword_list(g);
    size_t items = 0;
    for (const Text* t : *cat.group(g)) {
        if (t->empty()) continue;
        items += keyword_row(*t, t->number() == last, fillers, diags).size();
    }
    return items;
}

void check_keyword_lists(const Catalog& cat, const Context& ctx, Diagnostics& diags) {
    std::map<int, size_t> items;
    for (const auto& [g, texts] : cat.groups)
        if (keyword_list_group(g)) items[g] = check_keyword_list(cat, ctx, g, diags);
    const auto [first, second] = paired_keyword_lists;
    if (whole(cat, ctx, first) && whole(cat, ctx, second) && items[first] != items[second])
        diags.error(cat.group_file(second), 0,
                    paired_lists_text() + " run item for item, but " + std::to_string(first) + " has " +
                        std::to_string(items[first]) + " items and " + std::to_string(second) + " has " +
                        std::to_string(items[second]));
}

// --- table rows ---------------------------------------------------------------

void check_colour_row(const Text& t, Diagnostics& diags) {
    // Checks a row from left to right and returns at the first error, because every later test
    // relies on the columns before it. The components start at offsets 13, 19 and 25, each five
    // digits long, with blanks at 18, 24 and 30 and the display name from 31.
    const std::string& s = t.text();
    const std::string shape =
        ": a colour row is a name of two to eight characters blank-filled to 13 columns, red, green and blue "
        "as five-digit numbers 00000 to 65535 separated by single blanks, a blank and a display name";
    const size_t name = s.find(' ');
    // name is the offset of the first blank and so also the length of the name; a row without any
    // blank fails here.
    if (name == std::string::npos || name < 2 || name > 8) {
        error_at(diags, t, "the colour name has two to eight characters" + shape);
        return;
    }
    // Also fails for a row that holds only blanks after the name, where the search gives npos.
    if (s.find_first_not_of(' ', name) != 13) {
        error_at(diags, t, "the colour name is blank-filled to 13 columns" + shape);
        return;
    }
    for (size_t k = 0, at = 13; k < 3; ++k, at += 6) {
        const std::string part = s.substr(at, 5);
        // Demanding a blank at at + 5 also proves the row long enough for the next substr, which
        // would throw on an offset past the end. The third component is exempt, as its blank at 30
        // is tested after the loop.
        const bool separated = k == 2 || (s.size() > at + 5 && s[at + 5] == ' ');
        // std::stoi runs only after the tests for digits and length, so it sees at most 99999 and
        // cannot overflow. "65535" passes, "65536" and "255" do not.
        if (!digits(part) || part.size() != 5 || std::stoi(part) > 65535 || !separated) {
            error_at(diags, t, "'" + s.substr(at, 6) + "' is not a five-digit component" + shape);
            return;
        }
    }
    if (s.size() < 32 || s[30] != ' ' || s[31] == ' ')
        error_at(diags, t, "a display name follows the components" + shape);
}

// Text 1 is a number and every other text a row. In a row the first blank gives the length of the
// name, 1 to 8, and the next character that is not blank must be at offset 9: "abc", six blanks
// and more text passes. The group must exist.
void check_type_rows(const Catalog& cat, int g, Diagnostics& diags) {
    const auto& texts = *cat.group(g);
    for (const Text* t : texts) {
        const std::string& s = t->text();
        if (t->empty()) continue;
        if (t->number() == 1) {
            if (!digits(s))
                error_at(diags, *t, "the first entry of group " + std::to_string(g) + " is a decimal number");
            continue;
        }
        const size_t name = s.find(' ');
        if (name == 0 || name == std::string::npos || name > 8 || s.find_first_not_of(' ', name) != 9)
            error_at(diags, *t,
                     "a type row begins with a type name of up to eight characters, blank-filled to nine columns");
    }
}

// Texts of month and weekday names, and rows of decimal numbers that begin
// with a blank (which aligns the columns).
void check_month_group(const Catalog& cat, Diagnostics& diags) {
    for (const Text* t : *cat.group(month_group)) {
        const std::string& s = t->text();
        if (t->empty()) continue;
        // Also true for a text of blanks alone, so the first branch asks for a digit as well. " 1
        // 2" and "May" pass; "   " and " 1a" fail the first test, "12 13" the second.
        const bool numbers_only = s.find_first_not_of(" 0123456789") == std::string::npos;
        if (s[0] == ' ' && (!numbers_only || s.find_first_of("0123456789") == std::string::npos))
            error_at(diags, *t,
                     "a row of group " + std::to_string(month_group) +
                         " that begins with a blank holds decimal numbers and blanks only");
        else if (s[0] != ' ' && numbers_only)
            error_at(diags, *t, "a row of numbers in group " + std::to_string(month_group) + " begins with a blank");
    }
}

void check_font_errors(const Catalog& cat, Diagnostics& diags) {
    for (const Text* t : *cat.group(font_error_group)) {
        const std::string& s = t->text();
        if (t->empty()) continue;
        const bool dash = s.substr(0, 2) == "- ";
        const std::string group = "group " + std::to_string(font_error_group);
        // Below first_font_module the text needs "- " and something after it. From that number on
        // it needs something before the closing "%s -", hence at least five characters; testing
        // the size first also keeps size() - 4 from wrapping round.
        if (t->number() < first_font_module) {
            if (!dash || s.size() == 2)
                error_at(diags, *t,
                         "an error text of " + group + " numbered below " + std::to_string(first_font_module) +
                             " begins with \"- \"");
        } else if (dash || s.size() < 5 || s.substr(s.size() - 4) != "%s -") {
            error_at(diags, *t, "a module text of " + group + " names a module and ends in \"%s -\"");
        }
    }
}

// --- prompts, icons, placeholders ----------------------------------------------

void check_prompts(const Catalog& cat, Diagnostics& diags) {
    for (const Text& t : cat.texts) {
        const char marker = prompt_marker(t.text());
        // A zero marker means that the text is not a prompt.
        if (!marker) continue;
        std::vector<size_t> stray;
        // Gives the number of choices and collects in stray the markers that begin none. A prompt
        // without choices gets only the first error, even if it has stray markers.
        const int choices = prompt_choices(t.text(), marker, &stray);
        const std::string m(1, marker);
        if (choices == 0)
            error_at(diags, t,
                     "a prompt text names its choices with its marker and a letter or word (\"" + m + "Y Yes " + m +
                         "N No\")");
        else if (!stray.empty())
            error_at(diags, t, "in a prompt text opened by '" + m + "', every later '" + m + "' begins a choice");
    }
}

// Checks every ICON= in the view definitions of a catalog. The form is checked in any case; the
// number only when the icon group is at hand in ctx.icons.
void check_view_icons(const Catalog& cat, const Context& ctx, Diagnostics& diags) {
    const bool icons_known = ctx.icons && ctx.icons->group(icon_group);
    for (const Text& t : cat.texts) {
        if (!view_definition(t.text())) continue;
        const std::string& s = t.text();
        // Steps over the five characters of "ICON=" and goes on, as a view may name several icons.
        for (size_t i = s.find("ICON="); i != std::string::npos; i = s.find("ICON=", i + 5)) {
            size_t k = i + 5;
            // The cast is needed because std::isdigit is undefined for the negative values that a
            // char above 127 may have.
            size_t end = k;
            while (end < s.size() && std::isdigit(static_cast<unsigned char>(s[end]))) ++end;
            if (end == k) {
                // No digits: a "%" is accepted, since the directive supplies the number later. The
                // size is tested first, for an ICON= that ends the text.
                if (k >= s.size() || s[k] != '%') error_at(diags, t, "ICON= takes an icon number or a directive");
                continue;
            }
            if (!icons_known) continue;
            // Six digits at most go to std::stoi, which would throw on a number too long for an
            // int; the message still quotes all the digits.
            const int n = std::stoi(s.substr(k, std::min<size_t>(end - k, 6)));
            const std::string what = "ICON=" + s.substr(k, end - k);
            const Text* icon = ctx.icons->find(icon_group, n);
            bool placeholder = false;
            // A placeholder may be known from the shape or from the icon's own text, and either is
            // enough. A number in range with no text and no placeholder entry gives no error.
            if (ctx.icon_shape)
                for (const Placeholder& p : ctx.icon_shape->placeholders)
                    placeholder = placeholder || (p.group == icon_group && p.numbers.count(n));
            if (n < first_icon || n > last_icon)
                error_at(diags, t,
                         what + ": the icons of " + std::string(icon_catalog) + " are numbered " +
                             std::to_string(first_icon) + " to " + std::to_string(last_icon));
            else if (placeholder || (icon && icon->text() == icon_placeholder))
                error_at(diags, t,
                         what + " names no icon: " + std::string(icon_catalog) + " holds no icon " + std::to_string(n));
        }
    }
}

// Compares with fixed ranges, so the locale plays no part: "disk_2" passes, "Disk" and "a" fail.
bool icon_name(std::string_view s) {
    return s.size() >= 2 && s.size() <= 8 && std::all_of(s.begin(), s.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
           });
}

void check_icon_names(const Catalog& cat, Diagnostics& diags) {
    // Only the icons proper are checked: empty texts, placeholders and numbers outside first_icon
    // to last_icon, such as titles beyond it, are passed over.
    for (const Text* t : *cat.group(icon_group))
        if (!t->empty() && t->number() >= first_icon && t->number() <= last_icon && t->text() != icon_placeholder &&
            !icon_name(t->text()))
            error_at(diags, *t,
                     "an icon name has two to eight characters from the lower-case letters, the digits and '_'");
}

// Works in both directions: a listed number must hold the placeholder text, and that text may
// stand at no other number of the group. It walks the texts that are present, so a listed number
// without a text is not reported here.
void check_placeholders(const Catalog& cat, const Shape& shape, Diagnostics& diags) {
    for (const Placeholder& p : shape.placeholders) {
        const auto* texts = cat.group(p.group);
        if (!texts) continue;
        std::vector<int> numbers(p.numbers.begin(), p.numbers.end());
        for (const Text* t : *texts) {
            const bool at = p.numbers.count(t->number());
            if (at && t->text() != p.text)
                error_at(diags, *t, "this number holds the placeholder text \"" + p.text + "\"");
            else if (!at && t->text() == p.text)
                error_at(diags, *t,
                         "the placeholder text \"" + p.text + "\" stands only at numbers " + ranges_text(numbers) +
                             " of group " + std::to_string(p.group));
        }
    }
}

}  // namespace

// Runs the checks that fit the catalog. Most of the helpers dereference their group untested, so
// the tests for its presence here must stay in front of the calls. The structured groups and
// prompts are checked only in a core catalog, icon names only in the icon catalog; view icons are
// checked in every catalog, and placeholders wherever a shape is given.
void check_groups(const Catalog& cat, const Context& ctx, Diagnostics& diags) {
    if (cat.core()) {
        check_keyword_lists(cat, ctx, diags);
        if (auto* colours = cat.group(colour_group))
            for (const Text* t : *colours)
                if (!t->empty()) check_colour_row(*t, diags);
        for (int g : type_row_groups)
            if (cat.group(g)) check_type_rows(cat, g, diags);
        if (cat.group(month_group)) check_month_group(cat, diags);
        if (cat.group(font_error_group)) check_font_errors(cat, diags);
        check_prompts(cat, diags);
    }
    if (cat.name == icon_catalog && cat.group(icon_group)) check_icon_names(cat, diags);
    check_view_icons(cat, ctx, diags);
    if (ctx.shape) check_placeholders(cat, *ctx.shape, diags);
}

}  // namespace txc::cat
