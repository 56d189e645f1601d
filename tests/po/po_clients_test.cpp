// Round trips through the tools that translators use: gettext's msgcat
// (at its width and at 40 columns), msgmerge against the template and
// msgattrib, python3-polib (which rewraps comments at 78 columns) and
// translate-toolkit. Each exports a catalog, has one entry edited (by the
// tool itself where it can edit), and imports the result: exactly the line
// of that text changes. i18nspector checks every export and the template.
#include "checker/fingerprints.h"
#include "po/po_file.h"
#include "source/source.h"
#include "tests/po/po_test_util.h"

namespace txc::po {
namespace {

namespace fs = std::filesystem;
using namespace test;

const std::string python = "/usr/bin/python3";

bool have_python_module(const std::string& module) {
    std::string ignored;
    return run(python + " -c 'import " + module + "'", ignored) == 0;
}

// The lines that differ between two snapshots of a folder: "FILE:LINE: OLD
// -> NEW", or what happened to a whole file.
std::vector<std::string> changes(const std::map<std::string, std::string>& before,
                                 const std::map<std::string, std::string>& after) {
    std::vector<std::string> out;
    for (const auto& [path, content] : after) {
        auto old = before.find(path);
        if (old == before.end()) {
            out.push_back(path + ": new");
            continue;
        }
        if (old->second == content) continue;
        std::istringstream a(old->second), b(content);
        std::vector<std::string> la, lb;
        for (std::string l; std::getline(a, l);) la.push_back(l);
        for (std::string l; std::getline(b, l);) lb.push_back(l);
        if (la.size() != lb.size()) {
            out.push_back(path + ": " + std::to_string(la.size()) + " lines, now " + std::to_string(lb.size()));
            continue;
        }
        for (size_t i = 0; i < la.size(); ++i)
            if (la[i] != lb[i]) out.push_back(path + ":" + std::to_string(i + 1) + ": " + la[i] + " -> " + lb[i]);
    }
    for (const auto& [path, content] : before)
        if (!after.count(path)) out.push_back(path + ": removed");
    return out;
}

// The entry that the round trips edit: a translated text (not kept in
// English) without directives, markers or markup, so that a new wording
// passes the checker.
struct Target {
    int group = 0, number = 0;
    std::string text;
    std::string key() const { return std::to_string(group) + "." + std::to_string(number); }
};

Target pick_target(const std::string& po) {
    Diagnostics diags;
    for (const Entry& e : parse(po, "x.po", diags)) {
        if (e.header() || e.str.empty() || e.str == e.id || e.str.size() > 60) continue;
        if (e.str.find_first_of("%&/\\<>\"#:;") != std::string::npos) continue;
        if (e.id.find_first_of("%&/\\<>\"#:;") != std::string::npos) continue;
        int g = 0, n = 0;
        if (std::sscanf(e.context->c_str(), "%d.%d", &g, &n) != 2 || g == 154 || g == 756) continue;
        return {g, n, e.str};
    }
    ADD_FAILURE() << "no entry to edit";
    return {};
}

// `po` with the msgstr of `key` set to `text`, as an editor would.
std::string with_msgstr(const std::string& po, const std::string& key, const std::string& text) {
    const size_t ctxt = po.find("msgctxt " + quote(key) + "\n");
    EXPECT_NE(ctxt, std::string::npos) << key;
    const size_t str = po.find("\nmsgstr ", ctxt);
    const size_t end = po.find('\n', str + 1);
    return po.substr(0, str + 1) + "msgstr " + quote(text) + po.substr(end);
}

struct Client {
    const char* name;
    bool available;
    // A shell command from IN.po to OUT.po; with KEY and TEXT when the tool
    // makes the edit itself, else the edit is made in IN.po first.
    std::string command;
    bool edits;
};

std::vector<Client> clients() {
    const std::string polib = python +
                              " -c 'import sys, polib\n"
                              "po = polib.pofile(sys.argv[1])\n"
                              "next(e for e in po if e.msgctxt == sys.argv[3]).msgstr = sys.argv[4]\n"
                              "po.save(sys.argv[2])' IN OUT KEY TEXT";
    const std::string toolkit = python +
                                " -c 'import sys\n"
                                "from translate.storage import po\n"
                                "store = po.pofile.parsefile(sys.argv[1])\n"
                                "next(u for u in store.units if u.getcontext() == sys.argv[3]).target = sys.argv[4]\n"
                                "store.savefile(sys.argv[2])' IN OUT KEY TEXT";
    return {
        {"msgcat", have_program("msgcat"), "msgcat -o OUT IN", false},
        {"msgcat --width=40", have_program("msgcat"), "msgcat --width=40 -o OUT IN", false},
        {"msgmerge against the template", have_program("msgmerge"), "msgmerge --quiet -o OUT IN POT", false},
        {"msgattrib", have_program("msgattrib"), "msgattrib --no-obsolete --width=60 -o OUT IN", false},
        {"python3-polib", have_python_module("polib"), polib, true},
        {"translate-toolkit", have_python_module("translate.storage.po"), toolkit, true},
    };
}

std::string substituted(std::string command, const std::map<std::string, std::string>& values) {
    for (const auto& [name, value] : values)
        for (size_t at = command.find(name); at != std::string::npos; at = command.find(name, at + value.size()))
            command.replace(at, name.size(), value);
    return command;
}

std::string shell_quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Brings the catalog's fingerprints up to date, so that the round trip
// has nothing else to record.
void refresh(const CatalogTree& tree, const std::string& name) {
    Diagnostics diags;
    auto r = refresh_fingerprints(tree.catalog(name), tree.catalog("txc004en"), diags);
    ASSERT_TRUE(r) << listing(diags);
    ASSERT_TRUE(write_group_files(r->files, diags)) << listing(diags);
}

// Returns whether the tool rewrote more than the edit (at its width, its
// own order of comments, ...); a failure leaves it false.
// With `first_import`, the catalog keeps no fingerprints yet: the import
// writes them, one file more.
bool expect_one_line_changes(const CatalogTree& tree, const std::string& name, const Client& client,
                             bool first_import = false) {
    bool rewritten = false;
    [&] {
        SCOPED_TRACE(client.name);
        const fs::path work = tree.catalogs().parent_path();
        const fs::path in = work / "in.po", out = work / "out.po", pot = work / "template.pot";
        std::string po = export_of(tree, name), output;
        const Target target = pick_target(po);
        const std::string text = "Revu et " + target.text;
        Diagnostics diags;
        auto t = export_template(tree.catalog("txc004en"), diags);
        ASSERT_TRUE(t) << listing(diags);
        write_file(pot, *t);
        const std::string edited = with_msgstr(po, target.key(), text);
        if (!client.edits) po = with_msgstr(po, target.key(), text);
        write_file(in, po);
        fs::remove(out);
        const std::string command = substituted(client.command, {{"IN", in.string()},
                                                                 {"OUT", out.string()},
                                                                 {"POT", pot.string()},
                                                                 {"KEY", target.key()},
                                                                 {"TEXT", shell_quoted(text)}});
        ASSERT_EQ(run(command, output), 0) << command << "\n" << output;
        rewritten = read_file(out) != edited;

        const auto before = snapshot(tree.catalogs());
        const std::string import = std::string(TXCPO) + " import --data " + tree.data().string() + " " + out.string() +
                                   " " + tree.catalog(name).string() + " " + tree.catalog("txc004en").string();
        ASSERT_EQ(run(import, output), 0) << output;
        const std::string file = name + "/" + group_file_name(target.group);
        const std::string old_line = std::to_string(target.number) + " " + encode_text(target.text);
        const std::string new_line = std::to_string(target.number) + " " + encode_text(text);
        auto changed = changes(before, snapshot(tree.catalogs()));
        if (first_import) {
            auto sidecar = std::find(changed.begin(), changed.end(), name + "/english.fingerprints: new");
            ASSERT_NE(sidecar, changed.end()) << ::testing::PrintToString(changed);
            changed.erase(sidecar);
        }
        ASSERT_EQ(changed.size(), 1u) << ::testing::PrintToString(changed);
        EXPECT_EQ(changed[0].substr(0, file.size() + 1), file + ":") << changed[0];
        // The old line as the group file wrote it (escapes of its own), the new one as the writer does.
        const std::string change = changed[0].substr(changed[0].find(": ") + 2);
        const size_t arrow = change.find(" -> ");
        ASSERT_NE(arrow, std::string::npos) << change;
        std::string old_text, problem;
        int column = 0;
        EXPECT_TRUE(decode_text(change.substr(old_line.find(' ') + 1, arrow - old_line.find(' ') - 1), old_text,
                                problem, column));
        EXPECT_EQ(change.substr(0, old_line.find(' ') + 1), std::to_string(target.number) + " ");
        EXPECT_EQ(old_text, target.text);
        EXPECT_EQ(change.substr(arrow + 4), new_line);
    }();
    return rewritten;
}

// A group file whose comments a PO editor would rewrap: a header comment
// and a translator comment longer than 78 columns, and a comment with
// blanks of its own.
Files wrapped_comments_tree() {
    Files f = base_tree();
    f["catalogs/txc004fr/205.txt"] =
        "# Group 205: the viewer of data sets, whose option names stay in English in every translation.\n"
        "group 205\n"
        "# Translator's note: the data set is the table that the viewer shows, never a file on the disk.\n"
        "1 La table %s ne contient aucune variable.\n"
        "2\n"
        "#   Prompts:   keys in capitals.\n"
        "3 \\\\Appuyez sur \\\\Y pour annuler, \\\\N pour continuer.\n"
        "4 OBSOLETE%3zL'option %s n'est plus utilis\\u00e9e.\n";
    f["catalogs/txc004fr/615.txt"] = "group 615\n1 Choisir une biblioth\\u00e8que\n2 N&om :\n3 &Parcourir...\n";
    return f;
}

TEST(PoClients, EachToolChangesExactlyTheEditedLine) {
    const auto tools = clients();
    for (const Client& client : tools) {
        if (!client.available) GTEST_SKIP() << client.name << " is not installed (scripts/setup.sh installs it)";
    }
    const struct {
        const char* what;
        Files files;
        std::vector<std::string> catalogs;
    } trees[] = {
        {"the catalogs of the source tree", source_tree(), {"txc004fr", "txc004pl", "txc004zt"}},
        {"comments that editors rewrap", wrapped_comments_tree(), {"txc004fr"}},
    };
    std::map<std::string, int> rewrote;
    for (const auto& t : trees) {
        SCOPED_TRACE(t.what);
        for (const std::string& name : t.catalogs) {
            SCOPED_TRACE(name);
            for (const Client& client : tools) {
                CatalogTree tree(t.files);
                refresh(tree, name);
                rewrote[client.name] += expect_one_line_changes(tree, name, client);
            }
        }
    }
    // A tool that only rewrites has rewritten some file beyond the edit, or its
    // round trips show nothing; one that edits has made the edit itself, which
    // the changed line shows (translate-toolkit writes the exports as they are).
    for (const Client& client : tools) {
        if (!client.edits) {
            EXPECT_GT(rewrote[client.name], 0) << client.name;
        }
    }
}

// The case as a translator met it: the French catalog loaded and saved by
// python3-polib, which wraps the long header comments at 78 columns.
TEST(PoClients, PolibLeavesTheHeaderCommentsOfEveryTranslationAsTheyAre) {
    if (!have_python_module("polib")) GTEST_SKIP() << "python3-polib is not installed (scripts/setup.sh installs it)";
    const Client polib = clients()[4];
    ASSERT_STREQ(polib.name, "python3-polib");
    CatalogTree tree(source_tree());
    for (const char* catalog : {"txc004fr", "txc004de", "txc004it", "txc004pl", "txc004ko", "txc004zt"}) {
        const std::string name = catalog;
        SCOPED_TRACE(name);
        const std::string po = export_of(tree, name);
        bool long_comment = false;
        std::istringstream lines(po);
        for (std::string l; std::getline(lines, l);)
            long_comment = long_comment || (l.rfind("#. #", 0) == 0 && l.size() > 78);
        if (name == "txc004fr") {
            EXPECT_TRUE(long_comment) << "no header comment that polib would wrap";
        }
        // Without fingerprints (a catalog that keeps none yet), then once they are kept.
        fs::remove(tree.catalog(name) / "english.fingerprints");
        expect_one_line_changes(tree, name, polib, true);
        expect_one_line_changes(tree, name, polib);
    }
}

TEST(PoClients, I18nspectorFindsNothingAboveAnInformationalNote) {
    if (!have_program("i18nspector")) GTEST_SKIP() << "i18nspector is not installed (scripts/setup.sh installs it)";
    CatalogTree tree(source_tree());
    CatalogTree small(wrapped_comments_tree());
    const fs::path work = tree.catalogs().parent_path();
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(tree.catalogs())) {
        const std::string name = entry.path().filename().string();
        if (language(name).empty()) continue;
        files.push_back(work / (name + ".po"));
        write_file(files.back(), export_of(tree, name));
    }
    files.push_back(work / "small.po");
    write_file(files.back(), export_of(small, "txc004fr"));
    // With stale entries: fuzzy, with their previous msgid.
    {
        Files f = wrapped_comments_tree();
        CatalogTree stale(f);
        refresh(stale, "txc004fr");
        write_file(stale.catalog("txc004en") / "615.txt", "group 615\n1 Select a library\n2 &Name:\n3 &Browse...\n");
        const std::string po = export_of(stale, "txc004fr");
        EXPECT_NE(po.find("#, fuzzy, no-c-format\n#| msgid \"Select a Library\"\n"), std::string::npos) << po;
        files.push_back(work / "stale.po");
        write_file(files.back(), po);
    }
    Diagnostics diags;
    auto pot = export_template(tree.catalog("txc004en"), diags);
    ASSERT_TRUE(pot) << listing(diags);
    files.push_back(work / "txc004en.pot");
    write_file(files.back(), *pot);
    ASSERT_EQ(files.size(), 9u);
    for (const fs::path& file : files) {
        std::string output;
        ASSERT_EQ(run("i18nspector " + file.string(), output), 0) << output;
        std::istringstream lines(output);
        for (std::string l; std::getline(lines, l);) EXPECT_EQ(l.substr(0, 2), "I:") << file.filename() << ": " << l;
    }
}

}  // namespace
}  // namespace txc::po
