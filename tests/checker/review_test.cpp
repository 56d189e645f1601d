// The review site in a real browser: headless Chromium opens the pages from
// the file system, runs their script and gives back the DOM (--dump-dom),
// which the tests read. On the ten catalogs: the index and its figures, the
// columns of group 205, its empty entries and texts kept in English, and the
// search for a translated text and for a number. On a small tree with seeded
// faults: a warning and its text, a stale translation, a mixed screen.
#include "checker/review/review.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "checker/text.h"
#include "tests/checker/catalog_tree.h"

namespace fs = std::filesystem;

namespace txc::cat {
namespace {

using test::base_tree;
using test::CatalogTree;

std::string run(const std::string& command, int* status = nullptr) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[65536];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    const int rc = pclose(p);
    if (status) *status = rc;
    return out;
}

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string url_encode(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '.' || c == '-' || c == '_') out += static_cast<char>(c);
        else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}

// The DOM of a page after its script ran, from a fresh browser profile.
std::string dump_dom(const fs::path& page, const std::string& query = "") {
    char tmpl[] = "/tmp/txc-chromium-XXXXXX";
    const fs::path profile = mkdtemp(tmpl);
    std::string url = "file://" + fs::absolute(page).string();
    if (!query.empty()) url += "?q=" + url_encode(query);
    const std::string command = std::string(TXC_CHROMIUM) + (geteuid() == 0 ? " --no-sandbox" : "") +
                                " --headless --disable-gpu --disable-quic --no-first-run"
                                " --disable-background-networking --disable-component-update --disable-sync"
                                " --user-data-dir=" +
                                profile.string() + " --dump-dom '" + url + "' 2>/dev/null";
    std::string dom = run(command);
    fs::remove_all(profile);
    return dom;
}

// The row of a number in a group page's DOM, from "<tr" to "</tr>".
std::string row(const std::string& dom, int number) {
    const size_t at = dom.find("<tr id=\"n" + std::to_string(number) + "\"");
    if (at == std::string::npos) return "";
    return dom.substr(at, dom.find("</tr>", at) - at);
}

std::string attribute(const std::string& tag, const std::string& name) {
    const size_t at = tag.find(" " + name + "=\"");
    if (at == std::string::npos) return "";
    const size_t from = at + name.size() + 3;
    return tag.substr(from, tag.find('"', from) - from);
}

// The start tag of a catalog's cell in a row.
std::string cell_tag(const std::string& row, const std::string& catalog) {
    const size_t at = row.find("<td data-cat=\"" + catalog + "\"");
    if (at == std::string::npos) return "";
    return row.substr(at, row.find('>', at) + 1 - at);
}

std::vector<std::string> classes(const std::string& tag) {
    std::vector<std::string> out;
    std::istringstream in(attribute(tag, "class"));
    for (std::string c; in >> c;) out.push_back(c);
    return out;
}

bool has_class(const std::string& tag, const std::string& c) {
    const auto all = classes(tag);
    return std::find(all.begin(), all.end(), c) != all.end();
}

// The column heads of a group page, in order.
std::vector<std::string> columns(const std::string& dom) {
    std::vector<std::string> out;
    const std::string open = "<th data-cat=\"";
    const size_t end = dom.find("</thead>");
    if (end == std::string::npos) return out;
    for (size_t at = dom.find(open); at < end; at = dom.find(open, at + 1)) {
        const size_t name = at + open.size();
        const size_t close = dom.find('"', name);
        if (close != std::string::npos && close > name && close + 2 <= end && dom.compare(close, 2, "\">") == 0)
            out.push_back(dom.substr(name, close - name));
    }
    return out;
}

// Whether a page holds a link to a row of group 205 with a query:
// href="g205.html?q=QUERY#nNUMBER".
bool links_to_row_205(const std::string& page, long number) {
    const std::string open = "href=\"g205.html?q=", row = "#n" + std::to_string(number) + "\"";
    for (size_t at = page.find(open); at != std::string::npos; at = page.find(open, at + 1)) {
        const size_t query = at + open.size();
        const size_t stop = page.find_first_of("\"#", query);
        if (stop != std::string::npos && stop > query && page.compare(stop, row.size(), row) == 0) return true;
    }
    return false;
}

// A piece of a text to search for: its words before the first directive,
// marker or prompt choice.
std::string searchable(const std::string& text) {
    std::string s = text.substr(0, text.find_first_of("%&\\/"));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// The ten catalogs, as `txccat review` writes them, and as the library reads them.
class RealSite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        char tmpl[] = "/tmp/txc-review-XXXXXX";
        root = mkdtemp(tmpl);
        int status = -1;
        run("cd " TXC_SOURCE_DIR " && " TXCCAT " review -o " + (root / "site").string() + " 2>&1", &status);
        written = status == 0;
        ws = std::make_unique<Workspace>(fs::path(TXC_SOURCE_DIR) / "tests" / "catalogs");
        Diagnostics diags;
        for (const fs::path& dir : catalog_folders(fs::path(TXC_SOURCE_DIR) / "catalogs")) {
            const Catalog* cat = ws->catalog(dir, diags);
            ASSERT_NE(cat, nullptr) << dir;
            ReviewCatalog rc{cat, ws->context(dir, *cat, diags), {}};
            Diagnostics found;
            lint(*cat, rc.context, found);
            rc.lint = found.list();
            catalogs.push_back(std::move(rc));
        }
    }
    static void TearDownTestSuite() {
        fs::remove_all(root);
        catalogs.clear();
        ws.reset();
    }
    static const ReviewCatalog& named(const std::string& name) {
        for (const ReviewCatalog& rc : catalogs)
            if (rc.catalog->name == name) return rc;
        throw std::runtime_error("no catalog " + name);
    }
    static fs::path site() { return root / "site"; }

    static inline fs::path root;
    static inline bool written = false;
    static inline std::unique_ptr<Workspace> ws;
    static inline std::vector<ReviewCatalog> catalogs;
};

TEST_F(RealSite, IndexListsEveryCatalogWithItsFigures) {
    ASSERT_TRUE(written);
    const std::string dom = dump_dom(site() / "index.html");
    ASSERT_NE(dom.find("<table id=\"catalogs\""), std::string::npos) << dom.substr(0, 500);
    ASSERT_EQ(catalogs.size(), 10u);
    for (const ReviewCatalog& rc : catalogs) {
        const std::string name = rc.catalog->name;
        const size_t at = dom.find("<tr data-cat=\"" + name + "\">");
        ASSERT_NE(at, std::string::npos) << name;
        const std::string tr = dom.substr(at, dom.find("</tr>", at) - at);
        const int warnings = static_cast<int>(std::count_if(rc.lint.begin(), rc.lint.end(), [](const Diagnostic& d) {
            return d.severity == Severity::warning;
        }));
        EXPECT_NE(tr.find("data-fig=\"entries\">" + std::to_string(rc.catalog->texts.size()) + "<"), std::string::npos)
            << tr;
        EXPECT_NE(tr.find("data-fig=\"warnings\">" + std::to_string(warnings) + "<"), std::string::npos) << tr;
        if (rc.catalog->translated()) {
            size_t kept = 0, translated = 0;
            for (const Text& t : rc.catalog->texts)
                if (const Text* e = t.empty() ? nullptr : english_text(t, *rc.context.english, rc.context.shape))
                    ++(e->text() == t.text() ? kept : translated);
            EXPECT_NE(tr.find("data-fig=\"kept\">" + std::to_string(kept) + "<"), std::string::npos) << tr;
            EXPECT_NE(tr.find("data-fig=\"translated\">" + std::to_string(translated) + "<"), std::string::npos) << tr;
        }
    }
    // Every group has its page, linked from the index.
    std::set<int> groups;
    for (const ReviewCatalog& rc : catalogs)
        for (const auto& [g, texts] : rc.catalog->groups) groups.insert(g);
    for (int g : groups) {
        EXPECT_NE(dom.find("href=\"g" + std::to_string(g) + ".html\""), std::string::npos) << g;
        EXPECT_TRUE(fs::exists(site() / ("g" + std::to_string(g) + ".html"))) << g;
    }
}

TEST_F(RealSite, Group205ShowsEveryCatalogThatHoldsItWithItsMarks) {
    ASSERT_TRUE(written);
    const std::string dom = dump_dom(site() / "g205.html");
    std::vector<std::string> holding;
    for (const char* name : {"txc004de", "txc004fr", "txc004it", "txc004ko", "txc004pl", "txc004zt"})
        if (named(name).catalog->group(205)) holding.push_back(name);
    holding.insert(holding.begin(), "txc004en");
    ASSERT_GE(holding.size(), 3u);
    EXPECT_EQ(columns(dom), holding);

    const Catalog& en = *named("txc004en").catalog;
    const std::vector<const Text*>& texts = *en.group(205);
    // An empty entry, in every column.
    auto empty = std::find_if(texts.begin(), texts.end(), [](const Text* t) { return t->empty(); });
    ASSERT_NE(empty, texts.end());
    for (const std::string& name : holding)
        EXPECT_TRUE(has_class(cell_tag(row(dom, (*empty)->number()), name), "empty")) << name;

    // Each text kept in English is marked, a translated one is not; every
    // text's cell is there.
    int kept_seen = 0, translated_seen = 0;
    for (const std::string& name : holding) {
        if (name == "txc004en") continue;
        const ReviewCatalog& rc = named(name);
        for (const Text* t : *rc.catalog->group(205)) {
            if (t->empty()) continue;
            const std::string tag = cell_tag(row(dom, t->number()), name);
            ASSERT_FALSE(tag.empty()) << name << " " << t->number();
            const Text* e = english_text(*t, en, rc.context.shape);
            const bool kept = e && e->text() == t->text();
            EXPECT_EQ(has_class(tag, "kept"), kept) << name << " " << t->number() << ": " << tag;
            ++(kept ? kept_seen : translated_seen);
        }
    }
    EXPECT_GT(kept_seen, 0);
    EXPECT_GT(translated_seen, 0);

    // Directives and prompt choices are marks of their own, not raw text.
    const std::string en1 = row(dom, 1);
    EXPECT_NE(en1.find("<span class=\"d\" title=\"directive %*s\">*s</span>"), std::string::npos) << en1;
    for (const Text* t : texts)
        if (prompt_marker(t->text())) {
            EXPECT_NE(row(dom, t->number()).find("<kbd"), std::string::npos) << t->number();
            break;
        }
}

TEST_F(RealSite, SearchLandsOnTheRowOfATranslatedText) {
    ASSERT_TRUE(written);
    const ReviewCatalog& fr = named("txc004fr");
    const Text* found = nullptr;
    for (const Text* t : *fr.catalog->group(205)) {
        const Text* e = t->empty() ? nullptr : english_text(*t, *fr.context.english, fr.context.shape);
        if (e && e->text() != t->text() && searchable(t->text()).size() >= 12) {
            found = t;
            break;
        }
    }
    ASSERT_NE(found, nullptr);
    const std::string query = searchable(found->text());

    // From the index: a result links to the row, with the query.
    const std::string index = dump_dom(site() / "index.html", query);
    EXPECT_NE(index.find("id=\"result-count\""), std::string::npos);
    EXPECT_TRUE(links_to_row_205(index, found->number())) << query;

    // On the group page the row and the French cell are marked.
    const std::string page = dump_dom(site() / "g205.html", query);
    const std::string tr = row(page, found->number());
    EXPECT_TRUE(has_class(tr.substr(0, tr.find('>') + 1), "hit")) << tr.substr(0, 80);
    EXPECT_TRUE(has_class(cell_tag(tr, "txc004fr"), "hit"));
    EXPECT_FALSE(has_class(cell_tag(tr, "txc004en"), "hit"));

    // A number finds that entry in every catalog that holds it.
    const std::string number = "205." + std::to_string(found->number());
    const std::string by_number = dump_dom(site() / "index.html", number);
    for (const char* name : {"txc004en", "txc004fr"})
        EXPECT_NE(by_number.find(">" + std::string(name) + " " + number + "<"), std::string::npos) << name;
}

TEST_F(RealSite, PagesAreTheSameBytesOnASecondRun) {
    ASSERT_TRUE(written);
    int status = -1;
    const fs::path again = root / "again";
    run("cd " TXC_SOURCE_DIR " && " TXCCAT " review -o " + again.string() + " 2>&1", &status);
    ASSERT_EQ(status, 0);
    size_t files = 0;
    for (const auto& e : fs::directory_iterator(site())) {
        ++files;
        EXPECT_EQ(read_file(e.path()), read_file(again / e.path().filename())) << e.path().filename();
    }
    EXPECT_GT(files, 10u);
}

// A small tree with faults that the real catalogs do not hold.
TEST(ReviewMarks, WarningStaleTextAndMixedScreenAreMarked) {
    test::Files files = base_tree();
    // No full stop where English has one: a warning.
    files["catalogs/txc004fr/205.txt"] =
        "group 205\n"
        "1 La table %s ne contient aucune variable\n"
        "2\n"
        "3 \\\\Appuyez sur \\\\Y pour annuler, \\\\N pour continuer.\n"
        "4 OBSOLETE%3zL'option %s n'est plus utilis\\u00e9e.\n";
    // 205.4 was translated from an English text that has changed since: stale.
    files["catalogs/txc004fr/english.fingerprints"] = "205.4 OBSOLETE%3zThe option %s is no longer used.\n";
    // A dialog with one label kept in English.
    files["catalogs/txc004fr/615.txt"] = "group 615\n1 Choisir une biblioth\\u00e8que\n2 N&om :\n3 &Browse...\n";
    CatalogTree tree(files);
    Workspace ws(tree.data());
    Diagnostics diags;
    std::vector<ReviewCatalog> catalogs;
    for (const fs::path& dir : catalog_folders(tree.catalogs())) {
        const Catalog* cat = ws.catalog(dir, diags);
        ASSERT_NE(cat, nullptr);
        ReviewCatalog rc{cat, ws.context(dir, *cat, diags), {}};
        Diagnostics found;
        lint(*cat, rc.context, found);
        rc.lint = found.list();
        catalogs.push_back(std::move(rc));
    }
    ReviewCatalog* fr = nullptr;
    for (ReviewCatalog& rc : catalogs)
        if (rc.catalog->name == "txc004fr") fr = &rc;
    ASSERT_NE(fr, nullptr);
    auto at = [&](int number) {
        return std::find_if(fr->lint.begin(), fr->lint.end(), [&](const Diagnostic& d) {
            const Message& m = fr->catalog->find(205, number)->message;
            return d.file == std::string(m.file) && d.line == m.line;
        });
    };
    ASSERT_NE(at(1), fr->lint.end()) << "no warning at 205.1";
    const std::string warning = at(1)->message;
    // Lint's own stale warning, at 205.4.
    ASSERT_NE(at(4), fr->lint.end()) << "no warning at 205.4";
    EXPECT_EQ(at(4)->message.rfind("stale: 205.4", 0), 0u) << at(4)->message;
    // And a stale check wired in: 205.1 is stale by it.
    const StaleCheck stale = [](const Catalog& c, const Text& t, const Text&) {
        return c.name == "txc004fr" && t.group() == 205 && t.number() == 1;
    };

    const fs::path site = tree.catalogs().parent_path() / "site";
    ASSERT_TRUE(write_site(review_site(catalogs, stale), site, diags)) << test::listing(diags);
    const std::string dom = dump_dom(site / "g205.html");
    const std::string warned = cell_tag(row(dom, 1), "txc004fr");
    EXPECT_TRUE(has_class(warned, "warn")) << warned;
    EXPECT_TRUE(has_class(warned, "stale")) << warned;
    std::string shown = warning;  // as the title attribute holds it
    for (size_t p = 0; (p = shown.find_first_of("&<>\"", p)) != std::string::npos; p += 4)
        shown.replace(p, 1, shown[p] == '&' ? "&amp;" : shown[p] == '<' ? "&lt;" : shown[p] == '>' ? "&gt;" : "&quot;");
    EXPECT_NE(attribute(warned, "title").find(shown), std::string::npos) << warned;
    EXPECT_TRUE(has_class(cell_tag(row(dom, 4), "txc004fr"), "stale"));
    EXPECT_FALSE(has_class(cell_tag(row(dom, 3), "txc004fr"), "stale"));
    EXPECT_FALSE(has_class(cell_tag(row(dom, 1), "txc004en"), "warn"));

    const std::string index = dump_dom(site / "index.html");
    const size_t fr_row = index.find("<tr data-cat=\"txc004fr\">");
    ASSERT_NE(fr_row, std::string::npos);
    EXPECT_NE(index.find("data-fig=\"stale\">2<", fr_row), std::string::npos);

    // The dialog 615.1-3 is one screen, mixed in French.
    const std::string dialog = dump_dom(site / "g615.html");
    EXPECT_NE(row(dialog, 1).find("class=\"scr scr-top\""), std::string::npos) << row(dialog, 1);
    EXPECT_NE(row(dialog, 3).find("class=\"scr scr-bot\""), std::string::npos) << row(dialog, 3);
    for (int n : {1, 2, 3}) {
        EXPECT_TRUE(has_class(cell_tag(row(dialog, n), "txc004fr"), "mixed")) << n;
        EXPECT_FALSE(has_class(cell_tag(row(dialog, n), "txc004ko"), "mixed")) << n;
    }
    EXPECT_NE(row(dialog, 1).find(">mixed screen</span>"), std::string::npos);
    EXPECT_TRUE(has_class(cell_tag(row(dialog, 3), "txc004fr"), "kept"));
}

TEST(ReviewSite, AFolderThatIsNoSiteIsLeftAlone) {
    char tmpl[] = "/tmp/txc-review-XXXXXX";
    const fs::path root = mkdtemp(tmpl);
    std::ofstream(root / "notes.txt") << "mine\n";
    Diagnostics diags;
    EXPECT_FALSE(write_site({{"index.html", "x"}}, root, diags));
    EXPECT_EQ(diags.errors(), 1);
    EXPECT_EQ(read_file(root / "notes.txt"), "mine\n");
    EXPECT_FALSE(fs::exists(root / "index.html"));
    // A site is rewritten as a whole: no file of the old one stays.
    const fs::path site = root / "site";
    ASSERT_TRUE(write_site({{".txccat-review", ""}, {"g1.html", "old"}}, site, diags));
    ASSERT_TRUE(write_site({{".txccat-review", ""}, {"g2.html", "new"}}, site, diags));
    EXPECT_FALSE(fs::exists(site / "g1.html"));
    EXPECT_EQ(read_file(site / "g2.html"), "new");
    EXPECT_FALSE(fs::exists(root / "site.partial"));
    fs::remove_all(root);
}

}  // namespace
}  // namespace txc::cat
