/*
 * Turns one catalog, or several together, into an ordered list of key and value strings. The
 * functions share one pattern: walk the texts, gather plain counters, then append them through an
 * Out that writes straight into the caller's Figures. What can be summed over catalogs sits in a
 * Tally, filled by add and written by put and put_directives afterwards; total_figures uses
 * nothing else. catalog_figures runs the Tally first, then the helpers for lines, core groups,
 * icons and translations, the last three only for catalogs they apply to. A figure's place in the
 * list is the order of the calls, so moving a call reorders the result.
 */
#include "checker/figures.h"

#include <algorithm>
#include <map>
#include <set>

#include "checker/fingerprints.h"
#include "checker/text.h"

namespace txc::cat {

namespace {

// Appends figures to a list it does not own. It holds a reference, so the Figures must outlive it;
// the two public functions declare the list before the Out for that reason.
class Out {
public:
    explicit Out(Figures& f) : f_(f) {}
    void count(const std::string& key, size_t n) { f_.push_back({key, std::to_string(n)}); }
    // Joins the words with single blanks: the separator goes in only once something has been
    // written, so {"a", "b"} gives "a b". An empty list gives "none", which keeps the value from
    // being an empty string.
    void words(const std::string& key, const std::vector<std::string>& words) {
        std::string v;
        for (const std::string& w : words) v += (v.empty() ? "" : " ") + w;
        f_.push_back({key, v.empty() ? "none" : v});
    }
    void groups(const std::string& key, const std::vector<int>& groups) {
        std::vector<std::string> w;
        for (int g : groups) w.push_back(std::to_string(g));
        words(key, w);
    }

private:
    Figures& f_;
};

// Forms in the order of the vocabulary, then any others by name.
std::vector<std::string> in_vocabulary_order(const std::map<std::string, size_t>& counts) {
    std::vector<std::string> out;
    for (const std::string& f : known_forms())
        if (counts.count(f)) out.push_back(f);
    for (const auto& [f, n] : counts)
        if (!known_form(f)) out.push_back(f);
    return out;
}

// The row of the vocabulary that a form belongs to: its final letters, with
// "Z" counted with "z" (both are opening directives).
std::string row_of(const std::string& form) {
    std::string fl = final_letters(form);
    return fl == "Z" ? "z" : fl;
}

// The counts that one catalog and a set of catalogs share.
struct Tally {
    // Sums over every add, except the two longest_ fields, which describe one single text: the one
    // with the most bytes.
    size_t entries = 0, empty = 0, distinct = 0, longest_bytes = 0, longest_chars = 0;
    std::map<std::string, size_t> forms;     // "%s" -> uses
    std::map<std::string, size_t> by_final;  // "s" -> uses
    size_t non_ascii_texts = 0, percent_before_keyword = 0, percent_before_directive = 0;
    size_t opening = 0;
    std::map<std::string, size_t> opening_forms;

    // Adds one catalog to the running counts; call it once for each catalog, before put. An empty
    // text counts as an entry and as one distinct text, and then takes no further part.
    void add(const Catalog& cat) {
        // Local to one call, so equal texts are merged only within a catalog. The sizes are
        // summed: a text that stands in two catalogs adds two to distinct.
        std::set<std::string> texts;
        for (const Text& t : cat.texts) {
            ++entries;
            texts.insert(t.text());
            if (t.empty()) {
                ++empty;
                continue;
            }
            // Length is measured in bytes, and the characters are taken from the same text. With
            // texts of 10 bytes and 10 characters and of 12 bytes and 6 characters, the figures
            // are 12 and 6. Among texts of equal length the first stays.
            if (t.text().size() > longest_bytes) {
                longest_bytes = t.text().size();
                longest_chars = t.chars.size();
            }
            // The sizes differ as soon as one character takes more than one byte.
            if (t.chars.size() != t.text().size()) ++non_ascii_texts;
            if (const Directive* o = t.opening()) {
                ++opening;
                ++opening_forms[o->form];
            }
            const auto& ds = t.scan.directives;
            for (size_t k = 0; k < ds.size(); ++k) {
                const Directive& d = ds[k];
                // Both maps grow in the same step, so each form in forms has its row in by_final;
                // put_directives relies on this when it calls by_final.at.
                ++forms[d.form];
                ++by_final[row_of(d.form)];
                if (d.is("%%")) {
                    const std::string& s = t.text();
                    // Looks at the byte right after the percent directive: in "50%%OFF" it ends at
                    // offset 4, where the "O" counts as the start of a keyword. The size test
                    // comes first because the directive may end the text.
                    if (d.end() < s.size() && s[d.end()] >= 'A' && s[d.end()] <= 'Z') ++percent_before_keyword;
                    // Two directives touch when the next begins where this one ends: in "%%%s" the
                    // first ends at offset 2 and the second starts there.
                    if (k + 1 < ds.size() && ds[k + 1].pos == d.end()) ++percent_before_directive;
                }
            }
        }
        distinct += texts.size();
    }

    void put(Out& out) const {
        out.count("entries", entries);
        out.count("empty", empty);
        out.count("nonempty", entries - empty);
        out.count("distinct", distinct);
        out.count("longest_bytes", longest_bytes);
        out.count("longest_chars", longest_chars);
    }

    void put_directives(Out& out) const {
        const auto order = in_vocabulary_order(forms);
        out.words("vocabulary", order);
        // Final letters in the order of the vocabulary.
        std::vector<std::string> finals;
        // The list is searched before each insertion instead of using a set, as a set would lose
        // the order of first appearance.
        for (const std::string& f : order) {
            const std::string fl = row_of(f);
            if (std::find(finals.begin(), finals.end(), fl) == finals.end()) finals.push_back(fl);
        }
        out.words("final_letters", finals);
        std::vector<std::string> conv;
        // A conversion is the last letter of a row, so rows "d" and "ld" would give one "d"
        // between them; the percent row converts nothing and is left out. A row must have at least
        // one letter, since substr throws when size() - 1 wraps round.
        for (const std::string& fl : finals)
            if (fl != "%" && std::find(conv.begin(), conv.end(), fl.substr(fl.size() - 1)) == conv.end())
                conv.push_back(fl.substr(fl.size() - 1));
        out.words("conversions", conv);
        for (const std::string& f : order) out.count("uses:" + f, forms.at(f));
        for (const std::string& fl : finals) out.count("final:" + fl, by_final.at(fl));
        out.count("opening", opening);
        for (const std::string& f : in_vocabulary_order(opening_forms)) out.count("opening:" + f, opening_forms.at(f));
        out.count("percent_before_keyword", percent_before_keyword);
        out.count("percent_before_directive", percent_before_directive);
        out.count("non_ascii_texts", non_ascii_texts);
    }
};

// Needs no length check: substr cuts the count to what is there, and a text shorter than head
// compares unequal.
bool starts_with(std::string_view s, std::string_view head) {
    return s.substr(0, head.size()) == head;
}
// The length is tested first because the unsigned subtraction would wrap round for a text shorter
// than tail.
bool ends_with(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// Counts layout habits of the non-empty texts. Most tests add a bool, 0 or 1, so a text counts
// once for a figure; n2_label is the exception and counts directives. Skipping empty texts is what
// permits s[0] and s.back() below.
void line_figures(const Catalog& cat, Out& out) {
    size_t n_ends = 0, n2_opens = 0, n2_label = 0, m_opens = 0, s_opens = 0;
    size_t leading = 0, trailing = 0, two_blanks = 0, labels = 0, markups = 0, views = 0, view_icons = 0;
    for (const Text& t : cat.texts) {
        if (t.empty()) continue;
        const std::string& s = t.text();
        const auto& ds = t.scan.directives;
        if (!ds.empty() && ds.back().is("%n") && ds.back().end() == s.size()) ++n_ends;
        // The first directive counts only when it stands at offset 0, so text or a blank before it
        // rules the text out.
        if (const Directive* d = t.first(); d && d->pos == 0) {
            n2_opens += d->is("%-2n");
            m_opens += d->is("%m");
            s_opens += d->is("%s");
        }
        // Exactly five blanks must follow, then something else: "%-2n" with five blanks and
        // "Label" counts, with six blanks it does not. compare accepts an offset equal to the size
        // and finds a shorter tail unequal, so it needs no bounds test; the sixth character does.
        for (const Directive& d : ds)
            if (d.is("%-2n") && s.compare(d.end(), 5, "     ") == 0 && d.end() + 5 < s.size() && s[d.end() + 5] != ' ')
                ++n2_label;
        leading += s[0] == ' ';
        trailing += s.back() == ' ';
        // A full stop, exactly two blanks and then more text. The break makes this a count of
        // texts: "A.  B.  C" adds one. Three blanks or blanks at the end of the text do not match.
        for (size_t i = s.find(".  "); i != std::string::npos; i = s.find(".  ", i + 1))
            if (i + 3 < s.size() && s[i + 3] != ' ') {
                ++two_blanks;
                break;
            }
        labels += label_with_marker(s);
        markups += markup(s);
        if (view_definition(s)) {
            ++views;
            // Counts views that name an icon, not icons: two ICON= in one view add one.
            view_icons += s.find("ICON=") != std::string::npos;
        }
    }
    out.count("opens:%s", s_opens);
    out.count("n_ends_text", n_ends);
    out.count("n2_opens", n2_opens);
    out.count("n2_then_label", n2_label);
    out.count("m_opens", m_opens);
    out.count("leading_blank", leading);
    out.count("trailing_blank", trailing);
    out.count("two_blanks_after_stop", two_blanks);
    out.count("labels_with_marker", labels);
    out.count("markup", markups);
    out.count("view_definitions", views);
    out.count("view_icons", view_icons);
}

// Counts the non-empty texts of a group that satisfy pred, and gives 0 for a group the catalog
// lacks. Because empty texts are dropped first, a predicate may read text()[0]. pred is a plain
// function pointer, so a lambda passed here cannot capture.
size_t count_in(const Catalog& cat, int g, bool (*pred)(const Text&)) {
    const auto* texts = cat.group(g);
    if (!texts) return 0;
    return std::count_if(texts->begin(), texts->end(), [&](const Text* t) { return !t->empty() && pred(*t); });
}

// The prompt and markup figures are written for every core catalog, if need be as 0; the others
// appear only when their group is there, so a missing key means a missing group.
void core_figures(const Catalog& cat, Out& out) {
    size_t slash = 0, backslash = 0;
    for (const Text& t : cat.texts) {
        slash += prompt_marker(t.text()) == '/';
        backslash += prompt_marker(t.text()) == '\\';
    }
    out.count("prompts_slash", slash);
    out.count("prompts_backslash", backslash);
    // The figures' names hold the groups' numbers: "markup_740", "six_blank_206".
    const std::string metadata = std::to_string(metadata_group), listing = std::to_string(listing_group);
    out.count("markup_" + metadata, count_in(cat, metadata_group, [](const Text& t) { return markup(t.text()); }));
    if (cat.group(listing_group))
        out.count("six_blank_" + listing, count_in(cat, listing_group, [](const Text& t) {
                      return leading_blanks(t.text()) == listing_indent;
                  }));
    if (cat.group(colour_group))
        out.count("colour_rows", count_in(cat, colour_group, [](const Text&) { return true; }));
    if (cat.group(month_group)) {
        const std::string month = std::to_string(month_group);
        // The first character splits the group in two, so these two figures add up to its
        // non-empty texts.
        out.count("names_" + month, count_in(cat, month_group, [](const Text& t) { return t.text()[0] != ' '; }));
        out.count("number_rows_" + month, count_in(cat, month_group, [](const Text& t) { return t.text()[0] == ' '; }));
    }
    if (cat.group(font_error_group)) {
        const std::string font = std::to_string(font_error_group);
        // The number decides which form is expected, as in check_font_errors: texts that break
        // their form are in neither count.
        out.count("code_texts_" + font, count_in(cat, font_error_group, [](const Text& t) {
                      return t.number() < first_font_module && starts_with(t.text(), "- ");
                  }));
        out.count("module_texts_" + font, count_in(cat, font_error_group, [](const Text& t) {
                      return t.number() >= first_font_module && ends_with(t.text(), "%s -");
                  }));
    }
    size_t with_digit = 0, in_row = 0;
    bool lists = false;
    for (const auto& [g, texts] : cat.groups) {
        if (!keyword_list_group(g)) continue;
        lists = true;
        size_t items = 0;
        for (const Text* t : texts) items += keyword_items(t->text()).size();
        // Only the paired lists get their own item count, the number that check_keyword_lists
        // compares between the two.
        if (paired_keyword_list(g)) out.count("keyword_items_" + std::to_string(g), items);
        const auto last = keyword_items(texts.back()->text());
        // Judges the list by its last text. "A,####7" adds to both counts: the closing item ends
        // in a digit and shares its row with another item. A lone "####" adds to neither.
        if (!last.empty() && closing_item(last.back())) {
            with_digit += last.back().back() != '#';
            in_row += last.size() > 1;
        }
    }
    if (lists) {
        out.count("closing_with_digit", with_digit);
        out.count("closing_in_last_row", in_row);
    }
}

// The order of the tests decides: a placeholder counts as such even at a number in the title
// range, and titles are taken out before names are gathered. Names above last_icon are ignored.
void icon_figures(const Catalog& cat, Out& out) {
    const auto* texts = cat.group(icon_group);
    if (!texts) return;
    size_t placeholders = 0, titles = 0;
    std::map<std::string, int> names;
    for (const Text* t : *texts) {
        if (t->text() == icon_placeholder) ++placeholders;
        else if (t->number() >= first_icon_title && t->number() <= last_icon_title) ++titles;
        else if (t->number() <= last_icon) ++names[t->text()];
    }
    out.count("placeholders", placeholders);
    out.count("category_titles", titles);
    // Counts names, not icons: one name used by three icons adds one.
    out.count("shared_names", std::count_if(names.begin(), names.end(), [](auto& n) { return n.second > 1; }));
}

// Compares each non-empty text with the English text of the same group and number, and sums up by
// group as well as for the catalog.
void translation_figures(const Catalog& cat, const Catalog& english, const Fingerprints* fingerprints, Out& out) {
    size_t equal = 0, markup_differs = 0, colon = 0, blank_colon = 0;
    std::vector<int> all_english, no_english;
    for (const auto& [g, texts] : cat.groups) {
        size_t texts_here = 0, equal_here = 0;
        for (const Text* t : texts) {
            if (t->empty()) continue;
            ++texts_here;
            // Null when English has no such text; standing then answers not_translated, and the
            // text counts as not equal.
            const Text* e = english.find(g, t->number());
            // A copy of the English text of before follows English: it counts as equal.
            const Standing standing_now = standing(*t, e, fingerprints);
            const bool same = standing_now == Standing::kept || standing_now == Standing::kept_behind;
            equal_here += same;
            if (markup(t->text()) && !same) ++markup_differs;
            // A label that ends in a colon, with a marker or not ("&Port:",
            // "Description:"); messages end in a full stop, markup is not a label.
            if (!same && !markup(t->text()) && ends_with(t->text(), ":")) {
                ++colon;
                // A subset of the colon count: "Name :" is in both, "Name:" only in the first.
                blank_colon += ends_with(t->text(), " :");
            }
        }
        equal += equal_here;
        // A group whose texts are all empty fails this test through texts_here, yet passes the
        // next one, so it is listed among the groups without English.
        if (texts_here && equal_here == texts_here) all_english.push_back(g);
        if (equal_here == 0) no_english.push_back(g);
    }
    out.count("equal_to_english", equal);
    out.groups("groups_all_english", all_english);
    out.groups("groups_no_english", no_english);
    out.count("markup_not_english", markup_differs);
    out.count("labels_colon", colon);
    out.count("labels_blank_colon", blank_colon);
}

}  // namespace

Figures catalog_figures(const Catalog& cat, const Context& ctx) {
    Figures f;
    Out out(f);
    std::vector<int> groups;
    for (const auto& [g, texts] : cat.groups) groups.push_back(g);
    // The number of the last group that the loop above met, or 0 for a catalog without groups.
    out.count("bound", groups.empty() ? 0 : groups.back());
    out.count("groups", groups.size());
    out.groups("group_list", groups);
    Tally tally;
    tally.add(cat);
    tally.put(out);
    tally.put_directives(out);
    if (cat.rules && cat.rules->listed_characters) {
        std::vector<std::string> used;
        // Follows the order of the listed characters, not of their use, and each search stops at
        // the first text that holds the character.
        for (char32_t c : cat.rules->characters.listed)
            if (std::any_of(cat.texts.begin(), cat.texts.end(),
                            [c](const Text& t) { return t.chars.find(c) != std::u32string::npos; }))
                used.push_back(utf8(c));
        out.words("non_ascii_chars", used);
    }
    line_figures(cat, out);
    if (cat.core()) core_figures(cat, out);
    if (cat.name == icon_catalog) icon_figures(cat, out);
    if (cat.translated() && ctx.english) {
        translation_figures(cat, *ctx.english, ctx.fingerprints, out);
        // Receives the messages of check_stale, which are dropped: only its counts are wanted
        // here.
        Diagnostics ignored;
        const StaleCounts stale = check_stale(cat, ctx, ignored);
        out.count("stale", stale.stale);
        out.count("untracked", stale.untracked);
    }
    Diagnostics scratch;
    const auto warnings = warn_style(cat, ctx, scratch);
    // A fixed list, so each of these kinds gets a figure even when it is 0. The key takes
    // underscores, as in "warnings:repeated_word", while the lookup must use the kind with its
    // blank.
    for (const char* kind : {"blanks", "punctuation", "repeated word", "markup", "translation", "mixed screen"}) {
        std::string key = std::string("warnings:") + kind;
        std::replace(key.begin(), key.end(), ' ', '_');
        out.count(key, warnings.count(kind) ? warnings.at(kind) : 0);
    }
    return f;
}

// One Tally over all catalogs, so the longest text is the longest of them all and the vocabulary
// is joint. The pointers are dereferenced untested and must not be null.
Figures total_figures(const std::vector<const Catalog*>& catalogs) {
    Figures f;
    Out out(f);
    out.count("catalogs", catalogs.size());
    Tally tally;
    for (const Catalog* c : catalogs) tally.add(*c);
    tally.put(out);
    tally.put_directives(out);
    return f;
}

// A linear search that returns the first match, or null. The pointer is valid only until the
// vector is changed.
const Figure* find_figure(const Figures& figures, const std::string& key) {
    for (const Figure& f : figures)
        if (f.key == key) return &f;
    return nullptr;
}

}  // namespace txc::cat
