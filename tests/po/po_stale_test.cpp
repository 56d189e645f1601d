// Stale translations: the fingerprints that each translated catalog keeps
// of the English texts its texts were made from, what lint, stats and the
// PO export say once an English text changes, how an import and
// `txcpo refresh` make the texts current, and the fingerprint file's own
// checks.
#include "checker/figures.h"
#include "checker/fingerprints.h"
#include "checker/workspace.h"
#include "po/po_file.h"
#include "tests/po/po_test_util.h"

namespace txc::po {
namespace {

namespace fs = std::filesystem;
using namespace test;

// The checker's clean tree, and a German catalog that keeps 615.1 in
// English: 615.1 is translated by three catalogs and kept by one.
Files tree_with_a_copy() {
    // Starts from the shared base tree and puts the German files over it by path. Besides 615.1,
    // the German 615.2 also reads as the English does, so 615.3 is the one text of the group with
    // a wording of its own.
    Files f = base_tree();
    f["catalogs/txc004de/catalog.txt"] = cat::test::header("txc004de");
    f["catalogs/txc004de/615.txt"] = "group 615\n1 Select a Library\n2 &Name:\n3 &Durchsuchen...\n";
    f["data/txc004de.shape"] = "catalog txc004de\nlike txc004en: 615\n";
    return f;
}

// The order is part of the expectation: the first test pairs the i-th stale warning of lint with
// the i-th name here, so a name added or moved must keep to the order in which lint reports the
// catalogs.
const char* const translations[] = {"txc004fr", "txc004ko", "txc004zt"};

// The translated catalog comes first and the English one second. The paths go to the shell
// unquoted, so the tree must stand in a folder whose path holds no blanks.
std::string refresh_command(const CatalogTree& tree, const std::string& name) {
    return std::string(TXCPO) + " refresh " + tree.catalog(name).string() + " " + tree.catalog("txc004en").string();
}

// Builds a new workspace on each call, so that an edit of the files just before the call is what
// gets measured. A catalog that does not load fails the test and gives an empty string, while a
// key without a figure gives "(none)"; neither can pass for a count such as "0".
std::string figure(const CatalogTree& tree, const std::string& name, const std::string& key) {
    cat::Workspace ws(tree.data());
    Diagnostics diags;
    const cat::Catalog* c = ws.catalog(tree.catalog(name), diags);
    EXPECT_TRUE(c) << listing(diags);
    if (!c) return {};
    // The figures outlive the pointer into them.
    const auto figures = cat::catalog_figures(*c, ws.context(tree.catalog(name), *c, diags));
    const cat::Figure* f = cat::find_figure(figures, key);
    return f ? f->value : "(none)";
}

// Searches the message alone, and takes diagnostics of whatever severity. What it returns is the
// formatted line, with file and line number, so callers can check the place of a diagnostic they
// picked by its wording.
std::vector<std::string> warnings_with(const Diagnostics& diags, const std::string& word) {
    std::vector<std::string> out;
    for (const Diagnostic& d : diags.list())
        if (d.message.find(word) != std::string::npos) out.push_back(Diagnostics::format(d));
    return out;
}

// Finds an entry by its context, which holds the text's key, such as 615.1. The result points into
// the vector, so the vector must outlive it; null means that the PO file has no such entry.
const Entry* entry_of(const std::vector<Entry>& entries, const std::string& key) {
    for (const Entry& e : entries)
        if (e.context == key) return &e;
    return nullptr;
}

// Follows one text, 615.1, through its whole course: recorded, made stale by an English edit,
// exported as fuzzy, imported unchanged, imported anew, and confirmed by a gettext tool. The
// German copy runs beside it as the counterexample that is never stale. The stages share one tree,
// so each depends on the files that the one before it left.
TEST(PoStale, AnEnglishChangeMakesEachTranslationStaleUntilItIsTranslatedAgain) {
    CatalogTree tree(tree_with_a_copy());
    std::string output;
    // The refresh has to come before the English edit: it records the English texts as they read
    // now, and those are what the later comparison finds changed.
    for (const std::string name : {"txc004fr", "txc004ko", "txc004zt", "txc004de"}) {
        ASSERT_EQ(run(refresh_command(tree, name), output), 0) << output;
        EXPECT_NE(output.find("fingerprint(s) touched"), std::string::npos) << output;
    }
    EXPECT_TRUE(warnings_with(cat::test::lint_tree(tree), "stale").empty());
    // Kept from before the edit. Afterwards the German file still says "Select a Library" while
    // English says "Select a library", so a plain comparison of the two texts would lower this
    // figure by one.
    const std::string de_equal = figure(tree, "txc004de", "equal_to_english");

    // The English text changes.
    write_file(tree.catalog("txc004en") / "615.txt", "group 615\n1 Select a library\n2 &Name:\n3 &Browse...\n");

    const Diagnostics lint = cat::test::lint_tree(tree);
    EXPECT_EQ(lint.errors(), 0) << listing(lint);
    const auto stale = warnings_with(lint, "stale: ");
    // Three and not four: the German catalog holds the same old wording, but as a kept English
    // text it does not count as a translation gone stale.
    ASSERT_EQ(stale.size(), 3u) << listing(lint);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NE(stale[i].find(std::string(translations[i]) +
                                "/615.txt:2: warning: stale: 615.1 was translated from "
                                "\"Select a Library\", English now reads \"Select a library\""),
                  std::string::npos)
            << stale[i];
    }
    for (const char* name : translations) EXPECT_EQ(figure(tree, name, "stale"), "1") << name;
    // The copy kept in English follows: no warning, still equal to English.
    EXPECT_EQ(figure(tree, "txc004de", "stale"), "0");
    EXPECT_EQ(figure(tree, "txc004de", "equal_to_english"), de_equal);
    EXPECT_TRUE(warnings_with(lint, "txc004de/").empty()) << listing(lint);

    for (const char* name : translations) {
        SCOPED_TRACE(name);
        const std::string po = export_of(tree, name);
        Diagnostics diags;
        const auto entries = parse(po, "x.po", diags);
        const Entry* e = entry_of(entries, "615.1");
        ASSERT_TRUE(e);
        // Compares the whole set, so a flag beyond these two fails as well. The previous msgid
        // carries the English that the translation was made from, and the msgid the English of
        // now.
        EXPECT_EQ(e->flags, (std::set<std::string>{"fuzzy", "no-c-format"}));
        EXPECT_EQ(e->previous_id, "Select a Library");
        EXPECT_EQ(e->id, "Select a library");
        // The others are current.
        EXPECT_EQ(occurrences(po, "#, fuzzy"), 1u);
        // Counted over the whole PO file, so that one changed English text marks one entry and
        // leaves the entries of the other texts unmarked.
        EXPECT_EQ(occurrences(po, "#| msgid"), 1u);
    }
    {
        const std::string po = export_of(tree, "txc004de");
        Diagnostics diags;
        const auto entries = parse(po, "x.po", diags);
        const Entry* e = entry_of(entries, "615.1");
        ASSERT_TRUE(e);
        EXPECT_FALSE(e->flags.count("fuzzy"));
        // The export gives the new English although the German group file still holds "Select a
        // Library"; nothing has written to that file yet.
        EXPECT_EQ(e->str, "Select a library");
        EXPECT_EQ(e->extracted, std::vector<std::string>{std::string(english_note)});
    }

    // A fuzzy entry imported as it is leaves the text stale; a new
    // translation without the flag makes it current.
    const fs::path work = tree.catalogs().parent_path();
    for (const char* name : translations) {
        SCOPED_TRACE(name);
        // The PO file is put beside the catalogs folder and not inside it; otherwise the snapshots
        // of that folder would take it in.
        const fs::path file = work / (std::string(name) + ".po");
        const std::string po = export_of(tree, name);
        const std::string import = std::string(TXCPO) + " import --data " + tree.data().string() + " " + file.string() +
                                   " " + tree.catalog(name).string() + " " + tree.catalog("txc004en").string();
        write_file(file, po);
        // Holds names and bytes of all files below the catalogs folder, fingerprint files
        // included, so the comparison after the import shows that neither a text nor a fingerprint
        // was rewritten.
        const auto before = snapshot(tree.catalogs());
        ASSERT_EQ(run(import, output), 0) << output;
        EXPECT_EQ(snapshot(tree.catalogs()), before) << "the fuzzy entry imported as it is changes nothing";
        EXPECT_EQ(figure(tree, name, "stale"), "1");

        Diagnostics diags;
        const auto entries = parse(po, "x.po", diags);
        const Entry* e = entry_of(entries, "615.1");
        ASSERT_TRUE(e);
        const std::string fresh = e->str + " ";  // the new wording: a blank more, kept by \s
        // Drops the fuzzy flag and the previous msgid together, as a translator's editor does once
        // the entry is done. The replacement needs these exact two lines in the export and fails
        // the test if they are not there.
        std::string edited = replaced(po, "#, fuzzy, no-c-format\n#| msgid \"Select a Library\"\n", "#, no-c-format\n");
        edited = replaced(edited, "msgstr " + quote(e->str), "msgstr " + quote(fresh));
        write_file(file, edited);
        ASSERT_EQ(run(import, output), 0) << output;
        EXPECT_EQ(figure(tree, name, "stale"), "0");
        // The import must have recorded the English text of now. The newline in front ties the
        // match to the start of a line, so that a number merely ending in 615.1 cannot satisfy it.
        const std::string sidecar = read_file(tree.catalog(name) / "english.fingerprints");
        EXPECT_NE(sidecar.find("\n615.1 Select a library\n"), std::string::npos) << sidecar;
    }
    EXPECT_TRUE(warnings_with(cat::test::lint_tree(tree), "stale").empty());

    // The English text changes again; a translator confirms the French text
    // with msgattrib, which clears the flag and the previous msgid.
    if (have_program("msgattrib")) {
        // Going back to the first wording is a change too: the import above recorded "Select a
        // library", and a text is compared with its latest fingerprint, not with an earlier one.
        write_file(tree.catalog("txc004en") / "615.txt", "group 615\n1 Select a Library\n2 &Name:\n3 &Browse...\n");
        EXPECT_EQ(figure(tree, "txc004fr", "stale"), "1");
        const fs::path exported = work / "fr.po", confirmed = work / "fr.confirmed.po";
        write_file(exported, export_of(tree, "txc004fr"));
        ASSERT_EQ(run("msgattrib --clear-fuzzy --clear-previous -o " + confirmed.string() + " " + exported.string(),
                      output),
                  0)
            << output;
        EXPECT_EQ(read_file(confirmed).find("#| msgid"), std::string::npos);
        // Taken before the import, because confirming a translation leaves its wording alone: the
        // fingerprint changes, and the group file must stay the same byte for byte.
        const auto group_files = read_file(tree.catalog("txc004fr") / "615.txt");
        ASSERT_EQ(run(std::string(TXCPO) + " import --data " + tree.data().string() + " " + confirmed.string() + " " +
                          tree.catalog("txc004fr").string() + " " + tree.catalog("txc004en").string(),
                      output),
                  0)
            << output;
        EXPECT_EQ(figure(tree, "txc004fr", "stale"), "0");
        EXPECT_EQ(read_file(tree.catalog("txc004fr") / "615.txt"), group_files);
        // Puts the English text back as it was before this block, so that the German refresh below
        // meets the same text whether or not msgattrib is installed.
        write_file(tree.catalog("txc004en") / "615.txt", "group 615\n1 Select a library\n2 &Name:\n3 &Browse...\n");
    }

    // refresh brings the copy kept in English up to the English text of now:
    // its line alone changes.
    ASSERT_EQ(run(refresh_command(tree, "txc004de"), output), 0) << output;
    // The total is the sum of the four counts in brackets, here 0 + 0 + 1 + 0. German was last
    // refreshed before the first English edit, so its copy is still one change behind.
    EXPECT_NE(output.find("txcpo: 1 fingerprint(s) touched (0 recorded, 0 stale brought up to date, 1 kept-in-English "
                          "copies given the English text of now, 0 removed); 1 translated text(s)"),
              std::string::npos)
        << output;
    EXPECT_EQ(read_file(tree.catalog("txc004de") / "615.txt"),
              "group 615\n1 Select a library\n2 &Name:\n3 &Durchsuchen...\n");
}

// Covers refresh by itself: what it records, that a second run has nothing to do, that it accepts
// English edits without touching a translation, and which calls it refuses.
TEST(PoStale, RefreshAfterAChangeThatNeedsNoNewTranslation) {
    CatalogTree tree(tree_with_a_copy());
    std::string output;
    ASSERT_EQ(run(refresh_command(tree, "txc004fr"), output), 0) << output;
    const std::string sidecar = read_file(tree.catalog("txc004fr") / "english.fingerprints");
    // One line for each text, by group and number, escaped as in the group files.
    EXPECT_NE(sidecar.find("\n54.1 The event list is empty.\n54.2 "), std::string::npos) << sidecar;
    // In the file itself each backslash of the text stands doubled, as it does in a group file;
    // the four in this literal are two in the file.
    EXPECT_NE(sidecar.find("\n205.3 \\\\Press \\\\Y to cancel, \\\\N to continue.\n"), std::string::npos) << sidecar;
    EXPECT_EQ(sidecar.find("\n205.2"), std::string::npos) << "an empty entry has no fingerprint";
    ASSERT_EQ(run(refresh_command(tree, "txc004fr"), output), 0) << output;
    EXPECT_NE(output.find("txcpo: 0 fingerprint(s) touched"), std::string::npos) << output;
    // With no English change in between, the second run must leave the file with the same bytes,
    // so running refresh again makes no difference to a source tree.
    EXPECT_EQ(read_file(tree.catalog("txc004fr") / "english.fingerprints"), sidecar);

    // A typo fixed in two English texts: both stale, and refresh makes both current.
    std::string en54 = read_file(tree.catalog("txc004en") / "054.txt");
    en54 = replaced(en54, "The event list is empty.", "The event list is empty now.");
    write_file(tree.catalog("txc004en") / "054.txt", en54);
    write_file(tree.catalog("txc004en") / "615.txt", "group 615\n1 Select a library\n2 &Name:\n3 &Browse...\n");
    // The two are 54.1 and 615.1, one in each edited group file. The figure counts texts, not
    // files.
    EXPECT_EQ(figure(tree, "txc004fr", "stale"), "2");
    const auto group_files = snapshot(tree.catalog("txc004fr"));
    ASSERT_EQ(run(refresh_command(tree, "txc004fr"), output), 0) << output;
    EXPECT_NE(output.find("txcpo: 2 fingerprint(s) touched (0 recorded, 2 stale brought up to date"), std::string::npos)
        << output;
    EXPECT_EQ(figure(tree, "txc004fr", "stale"), "0");
    auto after = snapshot(tree.catalog("txc004fr"));
    EXPECT_NE(after.at("english.fingerprints"), group_files.at("english.fingerprints"));
    // The fingerprint file was just shown to differ. Taking it out of both snapshots leaves the
    // other files of the catalog folder, which have to be equal.
    after.erase("english.fingerprints");
    auto before = group_files;
    before.erase("english.fingerprints");
    EXPECT_EQ(after, before) << "refresh changed a group file";

    const struct {
        // A call with an argument missing ends with status 2 and the usage text; a well-formed
        // call on a catalog that refresh does not handle ends with status 1 and a reason.
        std::string args;
        int status;
        const char* message;
    } bad[] = {
        {"refresh " + tree.catalog("txc004fr").string(), 2, "usage:"},
        {"refresh " + tree.catalog("txc004en").string() + " " + tree.catalog("txc004en").string(), 1,
         "'txc004en' is not a translated core catalog"},
    };
    for (const auto& b : bad) {
        EXPECT_EQ(run(std::string(TXCPO) + " " + b.args, output), b.status) << b.args;
        EXPECT_NE(output.find(b.message), std::string::npos) << b.args << "\n" << output;
    }
}

TEST(PoStale, TheFingerprintFileIsCheckedAndTheSourceReaderLeavesItAlone) {
    const struct {
        const char* what;
        std::string content;
        // Holds file, line and severity as well as words. Columns count from 1 over the whole
        // line: in the bad escape case the key takes 1 to 4, a blank 5, "The" 6 to 8, a blank 9,
        // so the backslash is at 10. In the case given twice and out of order, the repeat does not
        // directly follow its first line, so a look at the previous line alone would miss it.
        const char* message;  // expected among lint's diagnostics
    } cases[] = {
        {"a line that is no fingerprint", "# comment\n54.1The event list is empty.\n",
         "english.fingerprints:2: error: a fingerprint line is GROUP.NUMBER"},
        {"no English text", "54.1\n", "english.fingerprints:1: error: the fingerprint of 54.1 gives no English text"},
        {"a bad escape", "54.1 The \\q\n", "english.fingerprints:1: error: column 10: unknown escape"},
        {"given twice", "54.1 a\n54.1 b\n",
         "english.fingerprints:2: error: a second fingerprint of 54.1 (first at line 1)"},
        {"out of order", "205.1 a\n54.1 b\n", "english.fingerprints:2: error: the fingerprint of 54.1 is out of order"},
        {"given twice, out of order", "205.1 a\n54.1 b\n205.1 c\n",
         "english.fingerprints:3: error: a second fingerprint of 205.1 (first at line 1)"},
        {"a number that the catalog does not hold, out of order", "205.1 a\n54.9 Nine.\n",
         "english.fingerprints:2: warning: a fingerprint of 54.9, which the catalog does not hold"},
        {"a number that the catalog does not hold", "54.9 Nine.\n",
         "english.fingerprints:1: warning: a fingerprint of 54.9, which the catalog does not hold"},
        {"a translated text without one", "54.1 The event list is empty.\n",
         "txc004fr/054.txt:3: warning: untracked: 54.2 has no fingerprint"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new tree for each case, so that the fingerprint file under test is the single
        // difference from the base tree.
        Files files = base_tree();
        files["catalogs/txc004fr/english.fingerprints"] = c.content;
        CatalogTree tree(files);
        const std::string all = listing(cat::test::lint_tree(tree));
        EXPECT_NE(all.find(c.message), std::string::npos) << all;
        // The source reader takes the file for none of its own.
        Diagnostics diags;
        // The fingerprint file lies in the folder that this reader goes through. Even with broken
        // content it must cause no error and no warning here, since checking it is left to lint.
        SourceRead read = read_catalog(tree.catalog("txc004fr"), diags);
        EXPECT_TRUE(read.clean()) << listing(diags);
        EXPECT_EQ(listing(diags), "");
    }
}

// An import checks the catalog against its fingerprints as they would be
// after it: the workspace then takes those, and never reads the folder's.
TEST(PoStale, ATranslationIsCheckedAgainstTheFingerprintsGivenInPlaceOfTheFolders) {
    CatalogTree tree(base_tree());
    std::string output;
    ASSERT_EQ(run(refresh_command(tree, "txc004fr"), output), 0) << output;
    const fs::path fr = tree.catalog("txc004fr");
    Diagnostics read;
    cat::Fingerprints given = cat::read_fingerprints(fr, read);
    ASSERT_EQ(read.errors(), 0) << listing(read);
    // Makes sure that the assignment below replaces a recorded text. On a missing key it would add
    // one, and the test would no longer show a fingerprint being overridden.
    ASSERT_TRUE(given.find(615, 1));
    given.texts[{615, 1}] = "Select a Library of before";
    // The folder's own fingerprints do not read: with the given ones that goes unseen.
    write_file(fr / std::string(cat::fingerprints_name), "not a fingerprint file\n");

    // Picks diagnostics by the name of the file they are reported against, whatever they say, so
    // that any complaint about the folder's own file is counted.
    auto of_the_folders = [&](const Diagnostics& diags) {
        return std::count_if(diags.list().begin(), diags.list().end(),
                             [&](const Diagnostic& d) { return fs::path(d.file).filename() == cat::fingerprints_name; });
    };
    // Loads the catalog in a workspace of its own for each call, so that nothing read for one call
    // can serve the other. Diagnostics of loading, of the context and of lint go into one list. A
    // null pointer means that the folder's fingerprints are used.
    auto lint_with = [&](const cat::Fingerprints* fingerprints) {
        cat::Workspace ws(tree.data());
        Diagnostics diags;
        const cat::Catalog* c = ws.catalog(fr, diags);
        EXPECT_TRUE(c) << listing(diags);
        if (c) cat::lint(*c, ws.context(fr, *c, diags, fingerprints), diags);
        return diags;
    };
    const Diagnostics with_given = lint_with(&given);
    EXPECT_EQ(with_given.errors(), 0) << listing(with_given);
    const auto stale = warnings_with(with_given, "stale: ");
    // The one stale text is the one whose fingerprint was altered in memory above. That wording
    // was never written to disk, so the warning can come from nowhere but the given fingerprints.
    ASSERT_EQ(stale.size(), 1u) << listing(with_given);
    EXPECT_NE(stale[0].find("615.1 was translated from \"Select a Library of before\""), std::string::npos) << stale[0];
    EXPECT_EQ(of_the_folders(with_given), 0) << listing(with_given);

    const Diagnostics with_folders = lint_with(nullptr);
    // The folder's file has no line that reads as a fingerprint, so there is no older English text
    // to compare with and nothing can be called stale.
    EXPECT_TRUE(warnings_with(with_folders, "stale: ").empty()) << listing(with_folders);
    EXPECT_GT(of_the_folders(with_folders), 0) << "the folder's broken fingerprints are read and reported\n"
                                               << listing(with_folders);
}

}  // namespace
}  // namespace txc::po
