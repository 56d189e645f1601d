/*
 * Renders catalogs side by side as a static HTML site and swaps it into place on disk.
 * review_command lints each catalog and passes the results to review_site, which makes one Column
 * per catalog and builds from them an index page, a page for each group and a search script, all
 * in memory. write_site then writes the files to a folder beside the target and renames it into
 * place, so a failure while writing leaves the old site as it was.
 */
#include "checker/review/review.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>

#include "checker/screens.h"
#include "checker/text.h"

namespace fs = std::filesystem;

namespace txc::cat {

// The page assets, from review.css and review.js (embedded at build time).
extern const char review_css[];
extern const char review_js[];

namespace {

// write_site replaces a folder that has something in it only when this file is there too, so a
// changed name would make it refuse the sites written before.
const char* const site_marker = ".txccat-review";  // tells a folder written by this tool

// Serves both element text and attribute values. Single quotes pass unchanged, so an attribute
// filled from this has to stand in double quotes.
std::string escape(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 16);
    for (char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

// A string as a JavaScript string literal (the search index is a script, so
// that a page opened from the file system can read it).
std::string js_string(std::string_view s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') out += '\\', out += static_cast<char>(c);
        else if (c == '<') out += "\\u003c";  // never "</script>"
        else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else out += static_cast<char>(c);
    }
    return out + "\"";
}

std::string page_name(int group) {
    return "g" + std::to_string(group) + ".html";
}

// Texts whose columns must line up: colour rows, type rows, the month and
// number rows, and report rows (tab positions or runs of blanks between words).
bool table_row(const Text& t) {
    const int g = t.group();
    if (g == colour_group || g == month_group || type_row_group(g)) return true;
    for (const Directive& d : t.scan.directives)
        if (d.tab()) return true;
    const std::string& s = t.text();
    // The search starts behind the leading blanks, and more than the trailing blanks must follow
    // the run. In "ab   cd" the run is at 2, and 2 + 3 + 0 < 7, so it is a table row; "ab   "
    // gives 2 + 3 + 3 against 5 and is not.
    const size_t lead = leading_blanks(s);
    return s.find("   ", lead) != std::string::npos && s.find("   ", lead) + 3 + trailing_blanks(s) < s.size();
}

std::string directive_title(const Directive& d) {
    if (d.line_break()) return "line break " + d.form;
    if (d.tab()) return "tab position " + d.form;
    if (d.opening()) return "opening directive " + d.form;
    return "directive " + d.form;
}

// A text as HTML: directives, markers and prompt choices as marks of their
// own, line breaks as breaks.
std::string render_text(const Text& t) {
    const std::string& s = t.text();
    struct Piece {
        size_t length;
        std::string html;
    };
    // The replacements by byte position: how many bytes each covers and what is drawn for them.
    // Directives go in first, then access letters, then prompt marks, and the later two leave a
    // position alone that is already taken. The text is walked once at the end, when all of them
    // are known.
    std::map<size_t, Piece> at;
    for (const Directive& d : t.scan.directives) {
        std::string html;
        if (d.conversion == '%') html = "<span class=\"d pc\" title=\"a percent sign (%%)\">%</span>";
        else {
            // A form is shown without its first character, "%*s" as "*s". A tab form loses its
            // last character too, and the arrow stands in front of what is left.
            const std::string shown = d.line_break() ? "\u21b5"
                                      : d.tab()      ? "\u21e5" + d.form.substr(1, d.form.size() - 2)
                                                     : d.form.substr(1);
            html = "<span class=\"d" +
                   std::string(d.opening()      ? " op"
                               : d.line_break() ? " br"
                                                : "") +
                   "\" title=\"" + escape(directive_title(d)) + "\">" + escape(shown) + "</span>";
            // The mark stays visible at the end of the line and the break follows it, so the page
            // wraps where the text does.
            if (d.line_break()) html += "<br>";
        }
        at[d.pos] = {d.form.size(), html};
    }
    for (size_t p : marker_positions(s)) {
        if (at.count(p)) continue;
        size_t n = 1;  // the marked character, a whole UTF-8 sequence
        while (p + 1 + n < s.size() && (static_cast<unsigned char>(s[p + 1 + n]) & 0xC0) == 0x80) ++n;
        // The piece covers the marker as well as the letter, though only the letter is drawn: 1 +
        // n is 3 for a letter of two bytes.
        at[p] = {1 + n, "<u class=\"k\" title=\"access letter\">" + escape(s.substr(p + 1, n)) + "</u>"};
    }
    if (const char marker = prompt_marker(s)) {
        // Only a marker at the very start is drawn as the question mark, and not where a directive
        // or an access letter already holds position 0.
        if (!s.empty() && s[0] == marker && !at.count(0))
            at[0] = {1, "<span class=\"pm\" title=\"prompt text\">?</span>"};
        for (const PromptChoice& c : prompt_choice_list(s, marker)) {
            if (at.count(c.pos)) continue;
            // Covers two bytes from the position of the choice and draws the letter alone.
            at[c.pos] = {2, "<kbd title=\"choice " + escape(std::string(1, c.letter)) + "\">" +
                                escape(std::string(1, c.letter)) + "</kbd>"};
        }
    }
    std::string out;
    for (size_t i = 0; i < s.size();) {
        auto it = at.find(i);
        // Jumping over the whole length means that a piece which starts inside an earlier one is
        // not drawn.
        if (it != at.end()) {
            out += it->second.html;
            i += it->second.length;
        } else {
            // Going byte by byte does not harm UTF-8, since escape changes ASCII characters only
            // and copies the rest.
            out += escape(std::string_view(s).substr(i, 1));
            ++i;
        }
    }
    return out;
}

// What the site knows of one catalog.
struct Column {
    // Not owned. The maps below point into its catalog and its lint list, so the ReviewCatalog
    // must outlive the column and stay where it is.
    const ReviewCatalog* source = nullptr;
    const Catalog& cat() const { return *source->catalog; }
    std::map<std::pair<std::string, int>, const Text*> by_line;     // (file, line) -> text
    std::map<const Text*, std::vector<const Diagnostic*>> at_text;  // diagnostics of a text
    std::map<int, std::vector<const Diagnostic*>> at_group;         // of a group file, not of a text
    std::vector<const Diagnostic*> elsewhere;                       // of the catalog
    std::set<const Text*> stale;
    std::map<const Text*, std::string> mixed;  // texts of a mixed screen -> what it is
    // The first text of each mixed screen: it alone carries the badge, while all the labels in
    // `mixed` get the colour.
    std::set<const Text*> mixed_first;
    // translated and kept count written texts that have an English counterpart; an empty text, or
    // one without a counterpart, is in neither, so the two need not add up to entries.
    size_t entries = 0, translated = 0, kept = 0, warnings = 0, errors = 0;

    // Null for a catalog that is no translation, and when the context has no English catalog to
    // compare with.
    const Text* english(const Text& t) const {
        const Context& c = source->context;
        return cat().translated() && c.english ? english_text(t, *c.english, c.shape) : nullptr;
    }
    bool kept_in_english(const Text& t) const {
        // An empty text is not taken as kept, even where the English one is empty too.
        const Text* e = english(t);
        return e && !t.empty() && e->text() == t.text();
    }
};

// Catalog order on the pages: txc004en first, then its translations, then the
// other catalogs, each part by name.
int rank(const Catalog& c) {
    return c.name == english_core ? 0 : c.translated() ? 1 : 2;
}

Column make_column(const ReviewCatalog& rc, const StaleCheck& stale) {
    Column col;
    col.source = &rc;
    const Catalog& cat = *rc.catalog;
    std::map<std::string, int> group_of_file;
    // For diagnostics that name a group's file but no text in it; the path has to be spelled just
    // as group_file gives it, since it is compared as a string.
    for (const auto& [g, texts] : cat.groups) group_of_file[cat.group_file(g)] = g;
    for (const Text& t : cat.texts) col.by_line[{t.message.file.str(), t.message.line}] = &t;
    for (const Diagnostic& d : rc.lint) {
        (d.severity == Severity::error ? col.errors : col.warnings)++;
        if (auto it = col.by_line.find({d.file, d.line}); it != col.by_line.end()) {
            col.at_text[it->second].push_back(&d);
            if (stale_diagnostic(d)) col.stale.insert(it->second);
        } else if (auto g = group_of_file.find(d.file); g != group_of_file.end()) col.at_group[g->second].push_back(&d);
        else col.elsewhere.push_back(&d);
    }
    col.entries = cat.texts.size();
    for (const Text& t : cat.texts) {
        if (t.empty()) continue;
        const Text* e = col.english(t);
        if (!e) continue;
        // A text equal to the English one counts as kept and is not put to the stale check.
        if (e->text() == t.text()) ++col.kept;
        else {
            ++col.translated;
            // The check may be empty; then only lint's diagnostics mark texts as stale. The set
            // keeps a text that both of them find from counting twice.
            if (stale && stale(cat, t, *e)) col.stale.insert(&t);
        }
    }
    if (cat.translated() && rc.context.english) {
        for (const ScreenLanguages& sl : screen_languages(cat, *rc.context.english, rc.context.shape)) {
            if (!sl.mixed()) continue;
            const std::string what = "mixed screen " + std::to_string(sl.english.group) + "." +
                                     std::to_string(sl.english.first()) + "-" + std::to_string(sl.english.last()) +
                                     ": " + std::to_string(sl.translated.size()) + " label(s) translated, " +
                                     std::to_string(sl.kept.size()) + " kept in English";
            // The labels are the English texts, so each is looked up here by group and number, and
            // those this catalog lacks are passed over.
            for (const Text* e : sl.english.labels)
                if (const Text* t = cat.find(e->group(), e->number())) col.mixed[t] = what;
            if (sl.first) col.mixed_first.insert(sl.first);
        }
    }
    return col;
}

// Leaves <main> open for the content of the page; page_tail closes it, so the two have to be used
// as a pair.
std::string page_head(const std::string& title) {
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + escape(title) +
           "</title>\n<link rel=\"stylesheet\" href=\"review.css\">\n</head>\n<body>\n"
           "<header><a class=\"home\" href=\"index.html\">Catalog review</a>\n"
           "<form id=\"search\" action=\"\" role=\"search\"><input id=\"q\" name=\"q\" type=\"search\" "
           "placeholder=\"a text, a word or 205.87\" aria-label=\"Search\"><button>Search</button></form>\n"
           "</header>\n<section id=\"results\" hidden></section>\n<main>\n";
}

std::string page_tail() {
    // search.js stands first, so that its arrays are defined by the time review.js runs.
    return "</main>\n<script src=\"search.js\"></script>\n<script src=\"review.js\"></script>\n</body>\n</html>\n";
}

std::string diagnostic_list(const std::vector<const Diagnostic*>& list) {
    std::string out = "<ul class=\"diags\">\n";
    for (const Diagnostic* d : list)
        out += std::string("<li class=\"") + (d->severity == Severity::error ? "error" : "warning") + "\">" +
               escape(Diagnostics::format(*d)) + "</li>\n";
    return out + "</ul>\n";
}

// The text of a tooltip, one message to a line. It leaves out the file and line, which
// diagnostic_list takes in through Diagnostics::format.
std::string joined_messages(const std::vector<const Diagnostic*>& list) {
    std::string out;
    for (const Diagnostic* d : list) {
        if (!out.empty()) out += "\n";
        out += (d->severity == Severity::error ? "error: " : "warning: ") + d->message;
    }
    return out;
}

std::string index_page(const std::vector<Column>& cols, const std::set<int>& groups) {
    std::string p = page_head("Catalog review");
    p += "<h1>Catalog review</h1>\n<table id=\"catalogs\" class=\"figures\">\n<thead><tr><th>catalog</th>"
         "<th>language</th><th>entries</th><th>translated</th><th>kept in English</th><th>stale</th>"
         "<th>warnings</th><th>errors</th></tr></thead>\n<tbody>\n";
    for (const Column& c : cols) {
        const Catalog& cat = c.cat();
        const bool tr = cat.translated();
        // One figure as a cell with its key in data-fig. A figure that has no meaning for the
        // catalog, such as the translated count of an English one, shows a dash and not a 0.
        auto fig = [&](const char* key, size_t v, bool applies = true) {
            return std::string("<td data-fig=\"") + key + "\">" + (applies ? std::to_string(v) : "\u2013") + "</td>";
        };
        p += "<tr data-cat=\"" + escape(cat.name) + "\"><th>" + escape(cat.name) + "</th><td>" +
             escape(cat.rules ? cat.rules->locale : "") + "</td>" + fig("entries", c.entries) +
             fig("translated", c.translated, tr) + fig("kept", c.kept, tr) + fig("stale", c.stale.size(), tr) +
             fig("warnings", c.warnings) + fig("errors", c.errors) + "</tr>\n";
    }
    p += "</tbody>\n</table>\n";
    std::vector<const Diagnostic*> elsewhere;
    // Gathered over all the catalogs, because the index is the only page that shows them; the
    // diagnostics of a group go on its own page.
    for (const Column& c : cols) elsewhere.insert(elsewhere.end(), c.elsewhere.begin(), c.elsewhere.end());
    if (!elsewhere.empty()) p += "<h2>Of whole catalogs</h2>\n" + diagnostic_list(elsewhere);

    p += "<h2>Groups</h2>\n<table id=\"groups\" class=\"figures\">\n<thead><tr><th>group</th>";
    for (const Column& c : cols) p += "<th>" + escape(c.cat().name) + "</th>";
    p += "</tr></thead>\n<tbody>\n";
    for (int g : groups) {
        p += "<tr><th><a href=\"" + page_name(g) + "\">" + std::to_string(g) + "</a></th>";
        for (const Column& c : cols) {
            const auto* texts = c.cat().group(g);
            // The empty cell keeps the columns in line for a catalog without this group.
            if (!texts) {
                p += "<td></td>";
                continue;
            }
            // Adds up warnings and errors alike. With 2 diagnostics on the group file and texts
            // that have 1 and 3, the cell shows 6.
            size_t warn = c.at_group.count(g) ? c.at_group.at(g).size() : 0;
            for (const Text* t : *texts)
                if (auto it = c.at_text.find(t); it != c.at_text.end()) warn += it->second.size();
            p += "<td>" + std::to_string(texts->size());
            if (warn) p += " <span class=\"b w\" title=\"diagnostics\">\u26a0 " + std::to_string(warn) + "</span>";
            p += "</td>";
        }
        p += "</tr>\n";
    }
    return p + "</tbody>\n</table>\n" + page_tail();
}

// The screens of a group as drawn: the English (or only) column's runs of labels.
std::map<int, std::string> screen_rows(const Catalog& cat, int group) {
    std::map<int, std::string> rows;  // number -> classes
    for (const Screen& s : screens(cat)) {
        if (s.group != group) continue;
        // Takes every number from first to last, so a number inside the run is framed even where
        // no label has it.
        for (int n = s.first(); n <= s.last(); ++n) rows[n] = "scr";
        // Appended to the class set above; a screen of a single row ends up with "scr scr-top
        // scr-bot".
        rows[s.first()] += " scr-top";
        rows[s.last()] += " scr-bot";
    }
    return rows;
}

// cols must not be empty, and each catalog in it must have the group: the code below dereferences
// group() without a test and draws the screens from the first column. review_site chooses the
// columns that way. A prev or next of 0 means that there is no neighbour and gives no link.
std::string group_page(const std::vector<const Column*>& cols, int group, int prev, int next) {
    std::string p = page_head("Group " + std::to_string(group));
    p += "<nav>";
    if (prev) p += "<a rel=\"prev\" href=\"" + page_name(prev) + "\">\u2190 " + std::to_string(prev) + "</a> ";
    p += "<a href=\"index.html\">all groups</a>";
    if (next) p += " <a rel=\"next\" href=\"" + page_name(next) + "\">" + std::to_string(next) + " \u2192</a>";
    p += "</nav>\n<h1>Group " + std::to_string(group) + "</h1>\n";
    std::vector<const Diagnostic*> of_group;
    for (const Column* c : cols)
        if (auto it = c->at_group.find(group); it != c->at_group.end())
            of_group.insert(of_group.end(), it->second.begin(), it->second.end());
    if (!of_group.empty()) p += diagnostic_list(of_group);
    p += "<p class=\"legend\"><span class=\"d\">*s</span> directive <span class=\"d br\">\u21b5</span> line break "
         "<u class=\"k\">N</u> access letter <kbd>Y</kbd> prompt choice <span class=\"lg empty\">empty</span> "
         "<span class=\"lg kept\">kept in English</span> <span class=\"lg stale\">stale</span> "
         "<span class=\"lg warn\">warning</span> <span class=\"lg mixed\">mixed screen</span> "
         "<span class=\"lg scr\">screen</span></p>\n";

    // The rows are the union of the numbers in all columns. If one catalog has 1 and 2 and another
    // 2 and 5, there are three rows, and each catalog says "not there" in one of them.
    std::set<int> numbers;
    for (const Column* c : cols)
        for (const Text* t : *c->cat().group(group)) numbers.insert(t->number());
    // The columns arrive in rank order, so these are the screens of the English core wherever it
    // has the group.
    const std::map<int, std::string> scr = screen_rows(cols.front()->cat(), group);

    p += "<table id=\"texts\" class=\"texts\">\n<thead><tr><th class=\"no\">no.</th>";
    for (const Column* c : cols)
        p += "<th data-cat=\"" + escape(c->cat().name) + "\">" + escape(c->cat().name) + "</th>";
    p += "</tr></thead>\n<tbody>\n";
    for (int n : numbers) {
        auto s = scr.find(n);
        // The id makes a row reachable as a fragment: g205.html#n87 leads to text 87 of group 205.
        p += "<tr id=\"n" + std::to_string(n) + "\"" + (s != scr.end() ? " class=\"" + s->second + "\"" : "") +
             "><th class=\"no\"><a href=\"#n" + std::to_string(n) + "\">" + std::to_string(group) + "." +
             std::to_string(n) + "</a></th>";
        for (const Column* c : cols) {
            const Text* t = c->cat().find(group, n);
            // The states are not exclusive. Classes and badges add up, so one cell can be kept,
            // stale and mixed at once.
            std::string classes = "c", title, badges, body;
            if (!t) {
                classes += " missing";
                body = "<span class=\"none\">not there</span>";
            } else {
                if (table_row(*t)) classes += " mono";
                if (t->empty()) {
                    classes += " empty";
                    body = "<span class=\"none\">empty</span>";
                } else body = render_text(*t);
                if (c->kept_in_english(*t)) {
                    classes += " kept";
                    badges += "<span class=\"b en\" title=\"kept in English\">EN</span>";
                }
                if (c->stale.count(t)) {
                    classes += " stale";
                    badges += "<span class=\"b st\" title=\"the English text changed since\">stale</span>";
                }
                if (auto m = c->mixed.find(t); m != c->mixed.end()) {
                    classes += " mixed";
                    if (c->mixed_first.count(t))
                        badges += "<span class=\"b mx\" title=\"" + escape(m->second) + "\">mixed screen</span>";
                }
                if (auto d = c->at_text.find(t); d != c->at_text.end()) {
                    // A single error among the diagnostics gives the cell the error colour, while
                    // the badge counts them all.
                    const bool error = std::any_of(d->second.begin(), d->second.end(),
                                                   [](const Diagnostic* x) { return x->severity == Severity::error; });
                    classes += error ? " error" : " warn";
                    title = joined_messages(d->second);
                    badges += "<span class=\"b w\" title=\"" + escape(title) + "\">\u26a0 " +
                              std::to_string(d->second.size()) + "</span>";
                }
            }
            p += "<td data-cat=\"" + escape(c->cat().name) + "\" class=\"" + classes + "\"" +
                 (title.empty() ? "" : " title=\"" + escape(title) + "\"") + ">" + body +
                 (badges.empty() ? "" : "<span class=\"badges\">" + badges + "</span>") + "</td>";
        }
        p += "</tr>\n";
    }
    return p + "</tbody>\n</table>\n" + page_tail();
}

// The search index: the catalog names, then [group, number, catalog, text]
// for every written text.
std::string search_index(const std::vector<Column>& cols) {
    // A row names its catalog by its index in TXC_CATALOGS, so both loops must run over cols in
    // the same order.
    std::string s = "// The texts of every catalog, for the search box.\nvar TXC_CATALOGS=[";
    for (size_t i = 0; i < cols.size(); ++i) s += (i ? "," : "") + js_string(cols[i].cat().name);
    s += "];\nvar TXC_TEXTS=[\n";
    for (size_t i = 0; i < cols.size(); ++i)
        for (const Text& t : cols[i].cat().texts) {
            if (t.empty()) continue;
            // The comma after the last row is allowed in a JavaScript array and adds no element.
            s += "[" + std::to_string(t.group()) + "," + std::to_string(t.number()) + "," + std::to_string(i) + "," +
                 js_string(t.text()) + "],\n";
        }
    return s + "];\n";
}

}  // namespace

// Goes by the wording: a diagnostic whose message contains "stale" counts, whichever check it came
// from. Rewording such a message changes the stale column and the stale marks.
bool stale_diagnostic(const Diagnostic& d) {
    return d.message.find("stale") != std::string::npos;
}

std::vector<SiteFile> review_site(const std::vector<ReviewCatalog>& catalogs, const StaleCheck& stale) {
    // Pointers, so that sorting leaves the caller's list as it is and the columns can refer to
    // entries that do not move.
    std::vector<const ReviewCatalog*> order;
    for (const ReviewCatalog& rc : catalogs) order.push_back(&rc);
    std::stable_sort(order.begin(), order.end(), [](const ReviewCatalog* a, const ReviewCatalog* b) {
        const int ra = rank(*a->catalog), rb = rank(*b->catalog);
        return ra != rb ? ra < rb : a->catalog->name < b->catalog->name;
    });
    std::vector<Column> cols;
    for (const ReviewCatalog* rc : order) cols.push_back(make_column(*rc, stale));

    // The groups of all the catalogs together, in ascending order; a group that only one catalog
    // has still gets its page.
    std::set<int> groups;
    for (const Column& c : cols)
        for (const auto& [g, texts] : c.cat().groups) groups.insert(g);

    std::vector<SiteFile> files;
    // The marker is written like the pages, which lets the next run recognise the folder and
    // replace it.
    files.push_back({site_marker, "A review site written by txccat review; rewritten as a whole.\n"});
    int prev = 0;
    for (auto it = groups.begin(); it != groups.end(); ++it) {
        std::vector<const Column*> here;
        // A catalog without the group gets no column on its page, as group_page requires.
        for (const Column& c : cols)
            if (c.cat().group(*it)) here.push_back(&c);
        // Neighbours are the groups that exist, not the next numbers: with groups 1, 4 and 9, the
        // page of 4 links to 1 and 9.
        const int next = std::next(it) == groups.end() ? 0 : *std::next(it);
        files.push_back({page_name(*it), group_page(here, *it, prev, next)});
        prev = *it;
    }
    files.push_back({"index.html", index_page(cols, groups)});
    files.push_back({"review.css", review_css});
    files.push_back({"review.js", review_js});
    files.push_back({"search.js", search_index(cols)});
    // By path and not in the order they were made, so g10.html comes before g2.html.
    std::sort(files.begin(), files.end(), [](const SiteFile& a, const SiteFile& b) { return a.path < b.path; });
    return files;
}

bool write_site(const std::vector<SiteFile>& files, const fs::path& out, Diagnostics& diags) {
    std::error_code ec;
    // "site/" has an empty last part, so its parent path, "site", is taken. With the slash left
    // on, the ".partial" and ".old" names below would lie inside the folder and not beside it.
    const fs::path target = out.lexically_normal().filename().empty() ? out.lexically_normal().parent_path()
                                                                      : out.lexically_normal();
    if (fs::exists(target, ec)) {
        if (!fs::is_directory(target, ec)) {
            diags.error(target.string(), 0, "is not a folder; the review site is not written");
            return false;
        }
        // An empty folder may be used, and so may one with the marker. Any other is refused,
        // because the whole folder is removed once the new site is in place.
        if (!fs::is_empty(target, ec) && !fs::exists(target / site_marker, ec)) {
            diags.error(target.string(), 0, "holds files that are not a review site; it is left alone");
            return false;
        }
    }
    // Beside the target, so that putting the site in place takes only renames. This name and the
    // ".old" one belong to this function: whatever stands there is deleted.
    const fs::path partial = target.string() + ".partial";
    fs::remove_all(partial, ec);
    fs::create_directories(partial, ec);
    if (ec) {
        diags.error(partial.string(), 0, "cannot be created: " + ec.message());
        return false;
    }
    for (const SiteFile& f : files) {
        std::ofstream o(partial / f.path, std::ios::binary);
        o.write(f.content.data(), static_cast<std::streamsize>(f.content.size()));
        // Closed before the test, so that an error while the last bytes are flushed counts as well
        // as a failed open or write.
        o.close();
        if (!o) {
            diags.error((partial / f.path).string(), 0, "cannot be written");
            fs::remove_all(partial, ec);
            return false;
        }
    }
    // The old site goes aside first, so that a failed rename keeps it.
    const fs::path old = target.string() + ".old";
    fs::remove_all(old, ec);
    const bool had = fs::exists(target, ec);
    if (had) fs::rename(target, old, ec);
    // Tried only if the old site moved away without an error. On a first run there is nothing to
    // move, and exists leaves ec clear for an absent path.
    if (!ec) fs::rename(partial, target, ec);
    if (ec) {
        diags.error(target.string(), 0, "cannot be put in place: " + ec.message());
        // Brings the old site back when only the second rename failed. If the first one failed,
        // the target is still in its place and nothing has to be undone.
        if (had && !fs::exists(target)) fs::rename(old, target, ec);
        return false;
    }
    // The old site is deleted only now, with the new one in place; the result of the removal does
    // not change the outcome.
    fs::remove_all(old, ec);
    return true;
}

int review_command(const std::vector<fs::path>& dirs, Workspace& ws, const fs::path& out) {
    Diagnostics diags;
    std::vector<ReviewCatalog> catalogs;
    for (const fs::path& dir : dirs) {
        const Catalog* cat = ws.catalog(dir, diags);
        // A folder that gives no catalog is left out, and the site is made from the others.
        if (!cat) continue;
        ReviewCatalog rc{cat, ws.context(dir, *cat, diags), {}};
        // Lint findings go on the pages and not into diags, so they are not printed and do not by
        // themselves make the command fail.
        Diagnostics found;
        lint(*cat, rc.context, found);
        rc.lint = found.list();
        catalogs.push_back(std::move(rc));
    }
    size_t texts = 0;
    for (const ReviewCatalog& rc : catalogs) texts += rc.catalog->texts.size();
    const bool written = write_site(review_site(catalogs), out, diags);
    diags.print();
    if (written)
        std::fprintf(stderr, "txccat: review of %zu catalog(s), %zu entries, written to %s/index.html\n",
                     catalogs.size(), texts, out.string().c_str());
    // Errors in diags give 1 even when the site was written, so a caller can tell that the review
    // may lack a catalog.
    return written && !diags.errors() ? 0 : 1;
}

}  // namespace txc::cat
