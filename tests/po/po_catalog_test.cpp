// Exports and imports that go through: the PO file's form, the round trip
// to the same bytes (on small catalogs, on the catalogs of the source tree,
// and after gettext has rewritten the PO file), gettext's checks of the
// exported files, and imports that change group files.
#include "po/po_file.h"
#include "tests/po/po_test_util.h"

namespace txc::po {
namespace {

namespace fs = std::filesystem;
using namespace test;

// A translation with a header comment of three lines, a text left in
// English, escapes, an empty entry, and a number not translated yet.
Files small_tree() {
    // The English side has three groups and the French side only two: no French 615.txt is written
    // here, although the shape file lists 615 for French as well. That gap is what lets the export
    // test show that a group the translation does not hold stays out of the PO file.
    Files f;
    f["catalogs/txc004en/catalog.txt"] = cat::test::header("txc004en");
    f["catalogs/txc004fr/catalog.txt"] = cat::test::header("txc004fr");
    // Number 2 of group 205 is declared empty here, and both 205.txt files carry a bare "2" for
    // it. French 205 also lacks number 3, so the two cases stand side by side: 205.2 is exported
    // as an entry that stays empty, 205.3 as one not translated yet.
    f["data/txc004en.shape"] = "catalog txc004en\ngroup 54: 1-3\ngroup 205: 1-3\ngroup 615: 1\nempty 205: 2\n";
    f["data/txc004fr.shape"] = "catalog txc004fr\nlike txc004en: 54 205 615\n";
    f["catalogs/txc004en/054.txt"] =
        "# Group 54: the event list.\ngroup 54\n1 The event list is empty.\n2 Event %d of %d.\n3 &Next Event\n";
    // After the C++ escapes are resolved, the file holds Say "yes" or \\no. with two backslashes,
    // which stand for one backslash in the text. The PO file doubles that backslash again and also
    // escapes the quotes, so the expected msgid is written Say \"yes\" or \\no. there.
    f["catalogs/txc004en/205.txt"] =
        "# Group 205: the viewer.\ngroup 205\n1 Say \"yes\" or \\\\no.\n2\n3 The data set %s has no variables.\n";
    f["catalogs/txc004en/615.txt"] = "group 615\n1 Select a Library\n";
    f["catalogs/txc004fr/054.txt"] =
        "# Group 54: the event list (French).\n#\n#   indented line\ngroup 54\n"
        "1 La liste des \\u00e9v\\u00e9nements est vide.\n2 Event %d of %d.\n3 &Suivant\n";
    f["catalogs/txc004fr/205.txt"] = "# Group 205 (French).\ngroup 205\n1 Dites \"oui\" ou \\\\non.\n2\n";
    return f;
}

TEST(PoExport, OneEntryForEachEnglishNumberOfTheGroupsHeld) {
    CatalogTree tree(small_tree());
    // The whole file is compared, so entry order, blank lines, comments and header fields are all
    // fixed. The two dates are part of it: an export that took them from the clock would fail
    // here. English group 615 must leave no entry, since French has no file for it.
    EXPECT_EQ(export_of(tree, "txc004fr"),
              "# txc004fr, the core messages in French, against txc004en.\n"
              "# msgctxt is GROUP.NUMBER, msgid the English text, msgstr the translation.\n"
              "# A \"#. #\" comment is the group file's own header comment.\n"
              "msgid \"\"\n"
              "msgstr \"\"\n"
              "\"Project-Id-Version: txc004fr\\n\"\n"
              "\"Report-Msgid-Bugs-To: txc004en authors <txc004en@catalogs.internal>\\n\"\n"
              "\"POT-Creation-Date: 2016-08-09 17:45+0000\\n\"\n"
              "\"PO-Revision-Date: 2016-08-09 17:46+0000\\n\"\n"
              "\"Last-Translator: txc004fr translators <txc004fr@catalogs.internal>\\n\"\n"
              "\"Language-Team: French <txc004fr-team@catalogs.internal>\\n\"\n"
              "\"Language: fr\\n\"\n"
              "\"MIME-Version: 1.0\\n\"\n"
              "\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
              "\"Content-Transfer-Encoding: 8bit\\n\"\n"
              "\"Plural-Forms: nplurals=2; plural=(n > 1);\\n\"\n"
              "\n"
              "#. # Group 54: the event list (French).\n"
              "#. #\n"
              "#. #   indented line\n"
              "#, no-c-format\n"
              "msgctxt \"54.1\"\n"
              "msgid \"The event list is empty.\"\n"
              "msgstr \"La liste des \xc3\xa9v\xc3\xa9nements est vide.\"\n"
              "\n"
              "#. kept in English\n"
              "#, no-c-format\n"
              "msgctxt \"54.2\"\n"
              "msgid \"Event %d of %d.\"\n"
              "msgstr \"Event %d of %d.\"\n"
              "\n"
              "#, no-c-format\n"
              "msgctxt \"54.3\"\n"
              "msgid \"&Next Event\"\n"
              "msgstr \"&Suivant\"\n"
              "\n"
              "#. # Group 205 (French).\n"
              "#, no-c-format\n"
              "msgctxt \"205.1\"\n"
              "msgid \"Say \\\"yes\\\" or \\\\no.\"\n"
              "msgstr \"Dites \\\"oui\\\" ou \\\\non.\"\n"
              "\n"
              "#. empty entry: stays empty\n"
              "#, no-c-format\n"
              "msgctxt \"205.2\"\n"
              "msgid \"\"\n"
              "msgstr \"\"\n"
              "\n"
              "#. not translated yet\n"
              "#, no-c-format\n"
              "msgctxt \"205.3\"\n"
              "msgid \"The data set %s has no variables.\"\n"
              "msgstr \"\"\n");
}

// A refusal has two parts: the export returns no text, and the diagnostics name the file and
// place. Columns count from 1 and include the number and the space after it: in "1 La liste\q" the
// backslash is the 11th character, in "1 Say\q" the 6th.
TEST(PoExport, RefusesWhatIsNoTranslationOrDoesNotRead) {
    struct Case {
        const char* what;
        const char* catalog;
        const char* english;
        Files files;          // replaced in the small tree
        const char* message;  // expected among the diagnostics
    };
    // clang-format off
    const Case cases[] = {
        {"the English catalog itself", "txc004en", "txc004en", {},
         "txc004en/catalog.txt: error: 'txc004en' is not a translated core catalog"},
        {"English given as the translation's reference is another translation", "txc004fr", "txc004it",
         {{"catalogs/txc004it/catalog.txt", cat::test::header("txc004it")},
          {"catalogs/txc004it/054.txt", "group 54\n1 x\n"}},
         "'txc004it' is not the English core catalog txc004en"},
        {"a translation that does not read", "txc004fr", "txc004en",
         {{"catalogs/txc004fr/054.txt", "group 54\n1 La liste\\q\n"}},
         "txc004fr/054.txt:2: error: column 11: unknown escape"},
        {"an English group of the translation that does not read", "txc004fr", "txc004en",
         {{"catalogs/txc004en/205.txt", "group 205\n1 Say\\q\n"}}, "txc004en/205.txt:2: error: column 6"},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Each case starts from a new copy, so the replacements of one case do not leak into the
        // next.
        Files files = small_tree();
        // The assignment adds a path that the small tree lacks, which is how the txc004it catalog
        // of the second case comes into being.
        for (const auto& [path, content] : c.files) files[path] = content;
        CatalogTree tree(files);
        Diagnostics diags;
        EXPECT_FALSE(export_catalog(tree.catalog(c.catalog), tree.catalog(c.english), diags)) << c.what;
        EXPECT_NE(listing(diags).find(c.message), std::string::npos) << c.what << "\n" << listing(diags);
    }
}

// This is the counterpart of the refusal for a broken English 205.txt. French holds 205 but not
// 615, so an unreadable English 615.txt has no bearing on the export and must not even be reported
// as an error.
TEST(PoExport, AnEnglishGroupBeingWrittenElsewhereStopsNothing) {
    Files files = small_tree();
    files["catalogs/txc004en/615.txt"] = "group 615\n1 Select\\q\n";
    CatalogTree tree(files);
    Diagnostics diags;
    EXPECT_TRUE(export_catalog(tree.catalog("txc004fr"), tree.catalog("txc004en"), diags)) << listing(diags);
    EXPECT_EQ(diags.errors(), 0);
}

TEST(PoExport, WarnsOfTranslatedNumbersThatEnglishLacks) {
    Files files = small_tree();
    // The French file has three comment lines, the group line and three texts, so the added text
    // lands on its eighth line, the one that the warning must name.
    files["catalogs/txc004fr/054.txt"] += "9 Neuf\n";
    // Here the whole group is unknown to English, so the warning is about the file and carries no
    // line.
    files["catalogs/txc004fr/601.txt"] = "group 601\n1 Un\n";
    CatalogTree tree(files);
    Diagnostics diags;
    auto po = export_catalog(tree.catalog("txc004fr"), tree.catalog("txc004en"), diags);
    ASSERT_TRUE(po) << listing(diags);
    EXPECT_EQ(diags.errors(), 0);
    const std::string all = listing(diags);
    EXPECT_NE(all.find("txc004fr/054.txt:8: warning: txc004en has no 54.9: not exported"), std::string::npos) << all;
    EXPECT_NE(all.find("txc004fr/601.txt: warning: txc004en has no group 601: not exported"), std::string::npos) << all;
    // A warning alone would not do: the surplus texts must also be absent from the PO file.
    // Searching for "601." covers a msgctxt of any number in that group.
    EXPECT_EQ(po->find("Neuf"), std::string::npos);
    EXPECT_EQ(po->find("601."), std::string::npos);
}

// The import of an export of each translation of the tree: every group file
// as it is, byte for byte. A catalog that keeps no fingerprints yet gets
// them, one for each translated text; imported again, nothing is written.
void expect_round_trip(const fs::path& catalogs, const fs::path& data, const std::string& name, const std::string& po) {
    // The assertions that stop on failure return from this helper only; the calling test goes on
    // with its next catalog. The helper also writes into the catalog directory, so callers must
    // pass a tree that may be changed, not the source tree itself.
    const fs::path dir = catalogs / name;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "first import" : "imported again");
        Diagnostics diags;
        // Planning and writing are separate steps: the plan holds the content of each file, and
        // write_group_files puts it on disk. That allows the planned content to be compared with
        // the file that is still there.
        auto files = plan_import(name + ".po", po, dir, catalogs / "txc004en", data, diags);
        ASSERT_TRUE(files) << name << "\n" << listing(diags);
        std::set<std::string> written;
        for (const GroupFile& f : *files) {
            // A fingerprint file may be planned only in the first run and only where none exists.
            // Writing it at once is what makes the second run meaningful: without it the second
            // plan would want the same file again and the run check would fail.
            if (f.fingerprints) {
                EXPECT_EQ(run, 0) << "the fingerprints are written again";
                EXPECT_FALSE(fs::exists(f.path)) << "fingerprints that were up to date are rewritten";
                ASSERT_TRUE(write_group_files({f}, diags)) << listing(diags);
                continue;
            }
            // Group files are in the plan even when nothing in them changes. They are collected by
            // name so that a group dropped from the plan is noticed below, which the content
            // comparison alone could not show.
            written.insert(f.path.filename().string());
            EXPECT_EQ(f.content, read_file(f.path)) << f.path;
            EXPECT_FALSE(f.changed) << f.path;
        }
        std::set<std::string> held;
        // The fingerprint file written above lies in the same directory, but its extension is not
        // .txt, so it does not count as a group file. The catalog.txt header is left out by name.
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.path().filename() != "catalog.txt" && entry.path().extension() == ".txt")
                held.insert(entry.path().filename().string());
        EXPECT_EQ(written, held) << name;
    }
}

// A French group file with a layout of its own: a header with a blank line,
// comments and blank lines among the messages, escapes that the writer would
// not choose, numbers out of order, a missing number and no final line feed.
Files layout_tree() {
    Files f = base_tree();
    // Each oddity would be lost if the import wrote the file anew from its texts: \s where a plain
    // space would do, text 5 before text 4, no text 3, and a last line without a line feed.
    f["catalogs/txc004fr/054.txt"] =
        "# Group 54: events (French).\n"
        "\n"
        "# Second line of the header.\n"
        "group 54\n"
        "1 La\\sliste des \\u00e9v\\u00e9nements est vide.\n"
        "# A comment among the messages.\n"
        "\n"
        "2 Ev\\u00e9nement %d sur %d.\n"
        "5 /Vider la liste ? /O Oui /N Non\n"
        "4 &Suivant";
    f["catalogs/txc004fr/205.txt"] =
        "group 205\n1 La table %s ne contient aucune variable.\n3 \\\\Appuyez sur \\\\Y pour annuler, \\\\N pour "
        "continuer.\n";
    return f;
}

TEST(PoRoundTrip, GivesTheGroupFilesByteForByte) {
    const struct {
        const char* what;
        Files files;
        std::vector<std::string> catalogs;
    } cases[] = {
        {"the small tree", small_tree(), {"txc004fr"}},
        {"the checker's clean catalogs", base_tree(), {"txc004fr", "txc004ko", "txc004zt"}},
        {"group files with a layout of their own", layout_tree(), {"txc004fr"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case gets its own tree because the round trip leaves fingerprints behind in it.
        CatalogTree tree(c.files);
        for (const std::string& name : c.catalogs)
            expect_round_trip(tree.catalogs(), tree.data(), name, export_of(tree, name));
    }
}

// The translations of the source tree, against its English core catalog.
std::vector<std::string> source_translations() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(fs::path(TXC_SOURCE_DIR) / "catalogs")) {
        const std::string name = entry.path().filename().string();
        // An entry for which language() gives an empty string is not taken as a translation and is
        // passed over.
        if (!language(name).empty()) names.push_back(name);
    }
    // A directory iterator promises no order, so the names are sorted to make the tests run
    // through them in the same order everywhere.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(PoRoundTrip, TheTranslationsOfTheSourceTree) {
    CatalogTree tree(source_tree());  // a copy: the round trip writes the fingerprints
    const auto names = source_translations();
    // With an empty list the loop below would pass without testing anything, so one catalog that
    // must be there is asked for first.
    ASSERT_NE(std::find(names.begin(), names.end(), "txc004zt"), names.end());
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        expect_round_trip(tree.catalogs(), tree.data(), name, export_of(tree, name));
    }
}

TEST(PoRoundTrip, AfterGettextHasRewrittenThePoFile) {
    // Without the program there is nothing to compare, so the test is reported as skipped, not as
    // failed.
    if (!have_program("msgcat")) GTEST_SKIP() << "gettext's msgcat is not installed";
    CatalogTree tree(layout_tree());
    // A narrow width, so that msgcat wraps the strings onto continuation lines.
    const fs::path work = tree.catalogs().parent_path();
    for (const char* name : {"txc004fr", "txc004ko", "txc004zt"}) {
        // Both PO files go beside the catalogs directory, not into it, so they cannot be mistaken
        // for files of a catalog.
        const fs::path po = work / (std::string(name) + ".po"), rewritten = work / (std::string(name) + ".cat.po");
        write_file(po, export_of(tree, name));
        std::string output;
        ASSERT_EQ(run("msgcat --width=30 -o " + rewritten.string() + " " + po.string(), output), 0) << output;
        // If msgcat had left the file as it was, this test would only repeat the plain round trip.
        // The check makes sure that the import really meets strings in another layout.
        ASSERT_NE(read_file(rewritten), read_file(po));
        // The import gets the rewritten text, yet the group files must still match byte for byte.
        // Strings split over continuation lines therefore have to be joined to the same text as
        // before.
        expect_round_trip(tree.catalogs(), tree.data(), name, read_file(rewritten));
    }
}

TEST(PoExport, MsgfmtChecksAndAcceptsEveryExportedFile) {
    if (!have_program("msgfmt")) GTEST_SKIP() << "gettext's msgfmt is not installed";
    CatalogTree tree(base_tree());
    CatalogTree small(small_tree());
    // The short names of these four keep their files apart from those of the source catalogs,
    // which are added below under their full names and written to the same directory.
    std::vector<std::pair<std::string, std::string>> exported = {
        {"small", export_of(small, "txc004fr")},
        {"fr", export_of(tree, "txc004fr")},
        {"ko", export_of(tree, "txc004ko")},
        {"zt", export_of(tree, "txc004zt")},
    };
    const fs::path catalogs = fs::path(TXC_SOURCE_DIR) / "catalogs";
    for (const std::string& name : source_translations()) {
        Diagnostics diags;
        // Nothing is imported in this test and its own files go to the work directory, so the
        // source catalogs are read in place and not copied.
        auto po = export_catalog(catalogs / name, catalogs / "txc004en", diags);
        ASSERT_TRUE(po) << listing(diags);
        exported.emplace_back(name, *po);
    }
    const fs::path work = tree.catalogs().parent_path();
    for (const auto& [name, po] : exported) {
        const fs::path file = work / (name + ".po");
        write_file(file, po);
        std::string output;
        EXPECT_EQ(run("msgfmt --check-format -o /dev/null " + file.string(), output), 0) << name << "\n" << output;
        // An exit status of 0 does not rule out messages, so the output must be empty too.
        EXPECT_EQ(output, "") << name;
        // Every entry carries the flag, so that msgfmt does not take the directives for C formats.
        EXPECT_EQ(occurrences(po, "\n#, no-c-format\nmsgctxt "), occurrences(po, "\nmsgctxt ")) << name;
    }
}

// This is the control for the test above: with the flag turned round, the same export must fail
// msgfmt. Should it pass one day, the no-c-format flag would no longer be what makes the exported
// files acceptable.
TEST(PoExport, MsgfmtWouldRejectTheDirectivesAsCFormats) {
    if (!have_program("msgfmt")) GTEST_SKIP() << "gettext's msgfmt is not installed";
    CatalogTree tree(base_tree());
    std::string po = export_of(tree, "txc004fr");
    // The search resumes at the place just replaced. It now begins with "c-format", which does not
    // match "no-c-format", so each round moves on and the loop ends.
    for (size_t at = po.find("no-c-format"); at != std::string::npos; at = po.find("no-c-format", at))
        po.replace(at, 11, "c-format");
    const fs::path file = tree.catalogs().parent_path() / "c-format.po";
    write_file(file, po);
    std::string output;
    EXPECT_NE(run("msgfmt --check-format -o /dev/null " + file.string(), output), 0) << output;
}

// --- imports that write ------------------------------------------------------

struct Edit {
    std::string from, to;  // in the exported PO file
};

TEST(PoImport, RewritesOnlyTheLinesOfTextsThatChange) {
    const std::string fr54 = cat::test::fr_054;
    // In the case of the newly translated numbers, French 205 starts with text 3 alone. The edits
    // supply 1 and 4, which completes the group, so the empty entry 2 is written as well and "#
    // Prompts." stays with 3. In the last case 4 is still missing, so 2 is not written.
    const struct {
        const char* what;
        Files files;  // replaced in the checker's clean tree
        std::vector<Edit> edits;
        const char* file;      // the group file looked at
        std::string expected;  // its content after the import
    } cases[] = {
        {"a new text replaces its line alone",
         {},
         {{"msgstr \"&Suivant\"", "msgstr \"&Prochain \\\\ \""}},
         "054.txt",
         replaced(fr54, "4 &Suivant", "4 &Prochain \\\\\\s")},
        {"an empty msgstr keeps the text", {}, {{"msgstr \"&Suivant\"", "msgstr \"\""}}, "054.txt", fr54},
        {"an extracted comment is the export's: a header comment given there is not written",
         {},
         {{"msgctxt \"54.1\"", "#. # Group 54: events (French).\n#. #\nmsgctxt \"54.1\""}},
         "054.txt",
         fr54},
        {"a translator comment goes right before its text",
         {},
         {{"msgctxt \"54.4\"", "# As in the menu.\n#\nmsgctxt \"54.4\""}},
         "054.txt",
         replaced(fr54, "4 &Suivant", "# As in the menu.\n#\n4 &Suivant")},
        {"a translator comment that the PO file changes replaces the old one; blank lines before it stay",
         {{"catalogs/txc004fr/054.txt", replaced(fr54, "4 &Suivant", "\n# Old note,\n# two lines.\n4 &Suivant")}},
         {{"# Old note,\n# two lines.\n", "# New note.\n"}},
         "054.txt",
         replaced(fr54, "4 &Suivant", "\n# New note.\n4 &Suivant")},
        {"a translator comment removed in the PO file goes",
         {{"catalogs/txc004fr/054.txt", replaced(fr54, "4 &Suivant", "# Old note.\n4 &Suivant")}},
         {{"# Old note.\n", ""}},
         "054.txt",
         fr54},
        {"a translator comment rewrapped by an editor stays as the group file has it",
         {{"catalogs/txc004fr/054.txt",
           replaced(fr54, "4 &Suivant", "#  A long   note about the key word, written on one line.\n4 &Suivant")}},
         {{"#  A long   note about the key word, written on one line.\n",
           "# A long note about the key\n# word, written on one line.\n"}},
         "054.txt",
         replaced(fr54, "4 &Suivant", "#  A long   note about the key word, written on one line.\n4 &Suivant")},
        {"numbers translated now go after the number before them; once the group holds every English text, "
         "its empty entries come too",
         {{"catalogs/txc004fr/205.txt",
           "# Group 205 (French).\ngroup 205\n# Prompts.\n3 \\\\Appuyez sur \\\\Y pour annuler, \\\\N pour "
           "continuer.\n"}},
         {{"msgid \"The data set %s has no variables.\"\nmsgstr \"\"",
           "msgid \"The data set %s has no variables.\"\nmsgstr \"La table %s est vide.\""},
          {"msgid \"OBSOLETE%3zThe viewer option %s is no longer used.\"\nmsgstr \"\"",
           "msgid \"OBSOLETE%3zThe viewer option %s is no longer used.\"\nmsgstr \"OBSOLETE%3zL'option %s est "
           "obsol\xc3\xa8te.\""}},
         "205.txt",
         "# Group 205 (French).\ngroup 205\n1 La table %s est vide.\n2\n# Prompts.\n3 \\\\Appuyez sur "
         "\\\\Y pour annuler, \\\\N pour continuer.\n4 OBSOLETE%3zL'option %s est obsol\xc3\xa8te.\n"},
        {"a group still being written takes no empty entry",
         {{"catalogs/txc004fr/205.txt", "group 205\n3 \\\\Appuyez sur \\\\Y pour annuler, \\\\N pour continuer.\n"}},
         {{"msgid \"The data set %s has no variables.\"\nmsgstr \"\"",
           "msgid \"The data set %s has no variables.\"\nmsgstr \"La table %s est vide.\""}},
         "205.txt",
         "group 205\n1 La table %s est vide.\n3 \\\\Appuyez sur \\\\Y pour annuler, \\\\N pour continuer.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Files files = base_tree();
        // The replacements are made before the export, so the PO file to be edited already
        // reflects them. This is how an old translator comment gets into the PO file for an edit
        // to change, remove or rewrap.
        for (const auto& [path, content] : c.files) files[path] = content;
        CatalogTree tree(files);
        std::string po = export_of(tree, "txc004fr");
        // The edits are applied in turn, each to the result of the one before.
        for (const Edit& e : c.edits) po = replaced(po, e.from, e.to);
        // The paths in the snapshot are relative to the catalogs directory, so they start with the
        // catalog's name. It covers the English catalog and the other translations too, which an
        // import into French must leave alone.
        const auto before = snapshot(tree.catalogs());
        Diagnostics diags;
        auto planned = plan_import("fr.po", po, tree.catalog("txc004fr"), tree.catalog("txc004en"), tree.data(), diags);
        ASSERT_TRUE(planned) << listing(diags);
        EXPECT_EQ(diags.errors(), 0);
        ASSERT_TRUE(write_group_files(*planned, diags)) << listing(diags);
        auto after = snapshot(tree.catalogs());
        EXPECT_EQ(after.at(std::string("txc004fr/") + c.file), c.expected);
        // The import records the fingerprints of what it took as translated.
        EXPECT_EQ(after.erase("txc004fr/english.fingerprints"), 1u);
        // A file that vanished makes at() throw, a changed one fails the comparison, and an added
        // one shows in the sizes compared after the loop. Together they prove that the import
        // touched only the one group file and the fingerprints.
        for (const auto& [path, content] : before) {
            if (path != std::string("txc004fr/") + c.file) {
                EXPECT_EQ(after.at(path), content) << path;
            }
        }
        EXPECT_EQ(after.size(), before.size());
    }
}

TEST(PoImport, WritesAGroupThatTheTranslationDoesNotHoldYet) {
    // The header is cut down to the language and the character set; the import must do with these,
    // without the other fields that an export writes.
    const std::string po_start =
        "msgid \"\"\nmsgstr \"\"\n\"Language: fr\\n\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n\n";
    // The entries stand in the order 1, 3, 2 on purpose. The new group file must list them by
    // number, as the expected body does, and not in the order of the PO file.
    const std::string entries =
        "msgctxt \"615.1\"\nmsgid \"Select a Library\"\nmsgstr \"Choisir une biblioth\xc3\xa8que\"\n\n"
        "msgctxt \"615.3\"\nmsgid \"&Browse...\"\nmsgstr \"&Parcourir...\"\n\n"
        "msgctxt \"615.2\"\nmsgid \"&Name:\"\nmsgstr \"N&om :\"\n";
    const std::string body = "group 615\n1 Choisir une biblioth\xc3\xa8que\n2 N&om :\n3 &Parcourir...\n";
    const struct {
        const char* what;
        std::string po;
        std::string expected;
    } cases[] = {
        {"with the English group's header comment, not the extracted one of the PO file",
         po_start + "#. # Group 615 (French).\n" + entries, "# Group 615: the selector.\n" + body},
        {"with the English group's header comment", po_start + entries, "# Group 615: the selector.\n" + body},
        {"with the translator's comments",
         po_start + replaced(entries, "msgctxt \"615.2\"", "# A label.\nmsgctxt \"615.2\""),
         "# Group 615: the selector.\n" + replaced(body, "2 N&om", "# A label.\n2 N&om")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Files files = base_tree();
        // With its file gone, French no longer holds group 615, so the import has to create the
        // file instead of editing lines in it.
        files.erase("catalogs/txc004fr/615.txt");
        // The English group gets a header comment that differs from the "#." comment in the first
        // case. The result then shows which of the two was copied into the new file.
        files["catalogs/txc004en/615.txt"] = "# Group 615: the selector.\n" + files["catalogs/txc004en/615.txt"];
        CatalogTree tree(files);
        Diagnostics diags;
        auto planned =
            plan_import("fr.po", c.po, tree.catalog("txc004fr"), tree.catalog("txc004en"), tree.data(), diags);
        ASSERT_TRUE(planned) << listing(diags);
        // The order matters to the checks that follow: the group file comes first and the
        // fingerprints last.
        ASSERT_EQ(planned->size(), 2u);  // the group file, and the catalog's fingerprints
        EXPECT_TRUE(planned->front().changed);
        EXPECT_TRUE(planned->back().fingerprints);
        ASSERT_TRUE(write_group_files(*planned, diags));
        EXPECT_EQ(read_file(tree.catalog("txc004fr") / "615.txt"), c.expected);
    }
}

TEST(PoImport, TheCommandLine) {
    CatalogTree tree(base_tree());
    const fs::path work = tree.catalogs().parent_path();
    const std::string tool = TXCPO;
    std::string output;
    const std::string po = (work / "fr.po").string();
    // A successful export with -o says nothing, so any output counts as a failure below.
    ASSERT_EQ(run(tool + " export " + tree.catalog("txc004fr").string() + " " + tree.catalog("txc004en").string() +
                      " -o " + po,
                  output),
              0)
        << output;
    EXPECT_EQ(output, "");
    write_file(po, replaced(read_file(po), "msgstr \"&Suivant\"", "msgstr \"&Prochain\""));
    const std::string import = tool + " import --data " + tree.data().string() + " " + po + " " +
                               tree.catalog("txc004fr").string() + " " + tree.catalog("txc004en").string();
    ASSERT_EQ(run(import, output), 0) << output;
    // The two numbers differ because every group in the PO file is imported, but only the one
    // whose text was edited has its file written.
    EXPECT_NE(output.find("5 group(s) imported, 1 group file(s) written"), std::string::npos) << output;
    // The line feeds on both sides make this match the complete line, so neither a longer text nor
    // another number ending in 4 would pass.
    EXPECT_NE(read_file(tree.catalog("txc004fr") / "054.txt").find("\n4 &Prochain\n"), std::string::npos);

    // The exit status tells two kinds of failure apart: 2 for arguments that do not form a
    // command, answered with the usage text, and 1 for a proper command that fails in its work,
    // such as a PO file that cannot be read.
    const struct {
        std::string args;
        int status;
        const char* message;
    } bad[] = {
        {"", 2, "usage: txcpo export"},
        {"export " + tree.catalog("txc004fr").string(), 2, "usage:"},
        {"import " + po, 2, "usage:"},
        {"import --data " + tree.data().string() + " " + (work / "none.po").string() + " " +
             tree.catalog("txc004fr").string() + " " + tree.catalog("txc004en").string(),
         1, "none.po: error: cannot read the PO file"},
    };
    for (const auto& b : bad) {
        EXPECT_EQ(run(tool + " " + b.args, output), b.status) << b.args;
        EXPECT_NE(output.find(b.message), std::string::npos) << b.args << "\n" << output;
    }
}

TEST(PoImport, ReadsWhatOtherToolsAddWithoutHarm) {
    // An unknown flag, a previous msgid, an obsolete entry with its own
    // comment, references and the tool's extracted comments: nothing of them
    // is written, and the group files stay as they are.
    CatalogTree tree(base_tree());
    std::string po = export_of(tree, "txc004fr");
    po = replaced(po, "#, no-c-format\nmsgctxt \"54.2\"",
                  "#: src/events.c:12\n#. a note of another tool\n#, no-c-format, wrap, some-flag\n"
                  "#| msgid \"Event %d of %d\"\nmsgctxt \"54.2\"");
    // The obsolete entry goes to the end of the file. Its number 54.9 and its translator comment
    // must not reach 054.txt, nor attach themselves to another text.
    po += "\n# A note of an entry that is no more.\n#~ msgctxt \"54.9\"\n#~ msgid \"Gone.\"\n#~ msgstr \"Parti.\"\n";
    // The snapshot is of the one catalog directory, so its keys are bare file names, which is what
    // the lookup below uses.
    const auto before = snapshot(tree.catalog("txc004fr"));
    Diagnostics diags;
    auto planned = plan_import("fr.po", po, tree.catalog("txc004fr"), tree.catalog("txc004en"), tree.data(), diags);
    ASSERT_TRUE(planned) << listing(diags);
    // The listing must be empty, so even a warning about the foreign parts would fail the test.
    EXPECT_EQ(listing(diags), "");
    for (const GroupFile& f : *planned) {
        // The tree has no fingerprints yet, so their file is a genuine addition and is left out of
        // the check that nothing changes.
        if (f.fingerprints) continue;
        EXPECT_FALSE(f.changed) << f.path;
        EXPECT_EQ(f.content, before.at(f.path.filename().string())) << f.path;
    }
}

TEST(PoTemplate, EveryEnglishEntryWithAnEmptyMsgstr) {
    CatalogTree tree(base_tree());
    Diagnostics diags;
    auto pot = export_template(tree.catalog("txc004en"), diags);
    ASSERT_TRUE(pot) << listing(diags);
    // The template is read back with the parser that the module provides, and the header comes out
    // as the first entry.
    const auto entries = parse(*pot, "t.pot", diags);
    EXPECT_EQ(diags.errors(), 0) << listing(diags);
    size_t english = 0;
    for (const auto& entry : fs::directory_iterator(tree.catalog("txc004en")))
        if (entry.path().filename() != "catalog.txt") {
            // The expected number is counted from the raw files, independently of the catalog
            // reader. A line that starts with a digit is an entry, including a bare number for an
            // empty one; comments, blank lines and the group line do not count.
            std::istringstream in(read_file(entry.path()));
            for (std::string line; std::getline(in, line);)
                english += !line.empty() && line[0] >= '0' && line[0] <= '9';
        }
    // The one extra entry is the header.
    ASSERT_EQ(entries.size(), english + 1);
    // A template belongs to no language yet, so the field is there but empty, ready to be filled
    // in as is done further down.
    EXPECT_EQ(header_field(entries[0].str, "Language"), "");
    EXPECT_EQ(header_field(entries[0].str, "POT-Creation-Date"), "2016-08-09 17:45+0000");
    // The loop starts at 1 because the header entry has a msgstr that is not empty and no msgctxt
    // to print.
    for (size_t i = 1; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].str, "") << *entries[i].context;
        EXPECT_TRUE(entries[i].flags.count("no-c-format")) << *entries[i].context;
    }
    // Unlike in the tests that consist of the msgfmt run, a missing program skips only this part,
    // since the rest of the test does not need it.
    if (have_program("msgfmt")) {
        const fs::path file = tree.catalogs().parent_path() / "t.pot";
        write_file(file, *pot);
        std::string output;
        EXPECT_EQ(run("msgfmt --check-format -o /dev/null " + file.string(), output), 0) << output;
    }
    // The same bytes from the same sources.
    EXPECT_EQ(*export_template(tree.catalog("txc004en"), diags), *pot);

    // A new language starts from it: the header filled in and one text
    // translated, the group is written, and no other.
    Files files = base_tree();
    // French keeps its other groups, which shows that their texts survive an import in which each
    // of their msgstr is empty.
    files.erase("catalogs/txc004fr/615.txt");
    CatalogTree fresh(files);
    std::string po = replaced(*pot, "\"Language: \\n\"", "\"Language: fr\\n\"");
    po = replaced(po, "msgid \"&Browse...\"\nmsgstr \"\"", "msgid \"&Browse...\"\nmsgstr \"&Parcourir...\"");
    auto planned = plan_import("fr.po", po, fresh.catalog("txc004fr"), fresh.catalog("txc004en"), fresh.data(), diags);
    ASSERT_TRUE(planned) << listing(diags);
    std::vector<std::string> written;
    // The plan also lists files that stay as they are, so the flag is needed to find those that
    // would be written. The fingerprints count as changed because one text is now translated.
    for (const GroupFile& f : *planned)
        if (f.changed) written.push_back(f.path.filename().string());
    EXPECT_EQ(written, (std::vector<std::string>{"615.txt", "english.fingerprints"}));
    // The first planned file is that of group 54, although it is not among the changed ones:
    // unchanged groups keep their place in the plan.
    EXPECT_EQ(planned->front().path.filename(), "054.txt");
}

}  // namespace
}  // namespace txc::po
