// Imports that are refused: each fault seeded into the export of a clean
// French catalog is reported at its PO entry, with the checker's message or
// the PO tool's own, the run's errors are counted, and the catalog folder is
// left as it was.
#include "tests/po/po_test_util.h"

namespace txc::po {
namespace {

namespace fs = std::filesystem;
using namespace test;

// Drives the import with a table of faults, one catalog tree and one run of the command line tool
// for each. A row goes through in a fixed order: its files replace those of the base tree, the
// French catalog is exported, the edits are made in that export, and the anchor is then looked up
// in the edited text to get the expected line. The tool's output, its exit status and a snapshot
// of the catalogs folder are checked afterwards. Two further tests call plan_import() directly,
// for the order of several errors and for catalogs that take no import.
struct Fault {
    const char* what;
    std::vector<std::pair<std::string, std::string>> edits;  // in the exported PO file
    std::string anchor;   // text of the PO file (after the edits) where the error is reported...
    int below = 0;        // ...or this many lines below it
    std::string message;  // the error's message, or its start
    int errors = 1;       // the run's errors in all
    Files files = {};     // replaced in the clean tree before the export
};

// The whole entry as the export writes it, flag line included, so that replacing it with nothing
// removes the entry and leaves no flag behind for the next one. It has to match the export byte
// for byte.
const std::string entry545 =
    "#, no-c-format\nmsgctxt \"54.5\"\nmsgid \"/Clear the event list? /Y Yes /N No\"\n"
    "msgstr \"/Vider la liste ? /O Oui /N Non\"\n";
// The complete msgstr line, with each accented e as its UTF-8 bytes c3 a9. Several faults put a
// line of their own in its place.
const std::string msgstr541 = "msgstr \"La liste des \xc3\xa9v\xc3\xa9nements est vide.\"";
// Begins with a blank line, which the fault using it cuts off with substr(1). The group then takes
// the place of msgctxt "54.1", so the flag line that stood above 54.1 now stands above 64.1, and
// the error is expected there.
const std::string group64 =
    "\nmsgctxt \"64.1\"\nmsgid \"2\"\nmsgstr \"2\"\n"
    "\nmsgctxt \"64.2\"\nmsgid \"ACCESS   Access descriptors\"\nmsgstr \"ACCESS   Descripteurs\"\n"
    "\nmsgctxt \"64.3\"\nmsgid \"DATA     Data sets\"\nmsgstr \"DATA     Tables\"\n";

// An anchor has to pick out one place in the edited file. The msgctxt given twice therefore needs
// the start of its msgstr as well, since the two lines above it occur twice. The empty entry is
// found by its msgid with below set to 1, because an empty msgstr could be in other entries too. A
// literal that ends in \x99 before "est" is split in two, or the e would be read as a further
// hexadecimal digit.
std::vector<Fault> faults() {
    // The columns in the messages match a line of the group file, not of the PO file: in "1 La
    // liste" the number and its blank take 2 columns and the text 8, so the NUL that follows is at
    // column 11, and the bad byte after one more blank at column 12.
    return {
        // The checker's rules.
        {"directives in another order",
         {{"msgstr \"<GetMetadata><Metadata>%s</Metadata><Flags>%d",
           "msgstr \"<GetMetadata><Metadata>%d</Metadata><Flags>%s"}},
         "msgstr \"<GetMetadata><Metadata>%d",
         0,
         "the directives differ from the English text"},
        {"another opening directive",
         {{"msgstr \"%1zLa liste", "msgstr \"%2zLa liste"}},
         "msgstr \"%2zLa liste",
         0,
         "the English text opens with %1z; so does its translation",
         2},  // and the directives differ
        {"an opening directive where English has none",
         {{msgstr541, "msgstr \"%1zLa liste est vide.\""}},
         "msgstr \"%1zLa liste est vide.\"",
         0,
         "this text opens with %1z, but the English text opens with no opening directive",
         2},
        {"a number that English lacks",
         {{"msgctxt \"54.6\"", "msgctxt \"54.7\"\nmsgid \"Extra\"\nmsgstr \"En plus\"\n\nmsgctxt \"54.6\""}},
         "msgstr \"En plus\"",
         0,
         "group 54 of txc004en holds no number 7 (its numbers: 1-6)"},
        {"a group that the translation does not hold",
         {{"msgctxt \"54.1\"", group64.substr(1) + "\nmsgctxt \"54.1\""}},
         "#, no-c-format\nmsgctxt \"64.1\"",  // the group's first entry
         0,
         "txc004fr holds no group 64"},
        {"a label without its marker",
         {{"msgstr \"N&om :\"", "msgstr \"Nom :\""}},
         "msgstr \"Nom :\"",
         0,
         "the English label carries a mnemonic marker; its translation carries exactly one (0 here)"},
        {"a prompt with a choice less",
         {{"msgstr \"/Vider la liste ? /O Oui /N Non\"", "msgstr \"/Vider la liste ? /O Oui\""}},
         "msgstr \"/Vider la liste ? /O Oui\"",
         0,
         "the English prompt names 2 choices, this one 1"},
        {"a character that French does not use",
         {{msgstr541, "msgstr \"La liste est vide \xc3\xbc.\""}},
         "msgstr \"La liste est vide",
         0,
         "character '\xc3\xbc' (U+00FC) is not one of txc004fr's characters beyond ASCII"},
        {"a typographic quotation mark",
         {{msgstr541,
           "msgstr \"La liste \xe2\x80\x99"
           "est vide.\""}},
         "msgstr \"La liste \xe2\x80\x99",
         0,
         "typographic quotation mark"},
        {"a line feed",
         {{msgstr541, "msgstr \"La liste\\nest vide.\""}},
         "msgstr \"La liste\\n",
         0,
         "a line feed: write a line break as %n"},
        {"a NUL",
         {{msgstr541, "msgstr \"La liste\\0est vide.\""}},
         "msgstr \"La liste\\0",
         0,
         "column 11: \\u0000: a text cannot hold a NUL"},
        {"bytes that are not UTF-8",
         {{msgstr541, "msgstr \"La liste \\xff.\""}},
         "msgstr \"La liste \\xff",
         0,
         "column 12: invalid UTF-8 byte"},
        {"a text where English has an empty entry",
         {{"msgid \"\"\nmsgstr \"\"\n\n#, no-c-format\nmsgctxt \"205.3\"",
           "msgid \"\"\nmsgstr \"vide\"\n\n#, no-c-format\nmsgctxt \"205.3\""}},
         "msgstr \"vide\"",
         0,
         "205.2 is an empty entry in txc004en: it takes no text"},
        {"an empty entry, kept where English has a text",
         {},
         "msgid \"&Next Event\"",
         1,
         "an empty entry where txc004en has a text: 54.4 needs one",
         1,
         {{"catalogs/txc004fr/054.txt",
           "group 54\n1 La liste est vide.\n2 Ev\\u00e9nement %d sur %d.\n"
           "3 %1zLa liste a \\u00e9t\\u00e9 vid\\u00e9e.%n%1zElle ne contient plus rien.\n4\n"
           "5 /Vider la liste ? /O Oui /N Non\n6 %3z(%s) : %m une fen\\u00eatre ferm\\u00e9e.\n"}}},

        // The PO file's own faults.
        {"an entry left out",
         {{entry545, ""}},
         "#, no-c-format\nmsgctxt \"54.1\"",
         0,
         "the PO file lacks 1 of the 6 entries of group 54: 5 (an untranslated entry stays, with an empty msgstr)"},
        {"a fuzzy entry",
         {{"#, no-c-format\nmsgctxt \"54.4\"", "#, fuzzy, no-c-format\nmsgctxt \"54.4\""}},
         "#, fuzzy",
         0,
         "the entry is marked fuzzy: check the translation, then remove the flag"},
        {"a msgid that is no longer the English text",
         {{"msgid \"&Next Event\"", "msgid \"&Next Item\""}},
         "msgid \"&Next Item\"",
         0,
         "the msgid is not the English text of 54.4 ("},
        {"a msgctxt given twice",
         {{"msgctxt \"54.5\"\nmsgid \"/Clear the event list? /Y Yes /N No\"", "msgctxt \"54.4\"\nmsgid \"&Next Event\""}},
         "msgctxt \"54.4\"\nmsgid \"&Next Event\"\nmsgstr \"/Vider",
         0,
         "msgctxt \"54.4\" is given twice (first at line ",
         2},
        {"a msgctxt that is no GROUP.NUMBER",
         {{"msgctxt \"54.5\"", "msgctxt \"54-5\""}},
         "msgctxt \"54-5\"",
         0,
         "msgctxt \"54-5\" must be GROUP.NUMBER, as \"54.3\"",
         2},
        {"an entry without a msgctxt",
         {{"msgctxt \"54.5\"\n", ""}},
         "msgid \"/Clear the event list?",
         0,
         "an entry without a msgctxt: each names its GROUP.NUMBER there",
         2},
        {"a plural entry",
         {{"msgid \"&Next Event\"\nmsgstr \"&Suivant\"",
           "msgid \"&Next Event\"\nmsgid_plural \"&Next Events\"\nmsgstr[0] \"&Suivant\"\nmsgstr[1] \"&Suivants\""}},
         "msgid \"&Next Event\"",
         0,
         "a plural entry: catalog texts have no plural forms"},
        {"a string that does not end",
         {{"msgstr \"&Suivant\"", "msgstr \"&Suivant"}},
         "msgstr \"&Suivant",
         0,
         "unterminated string",
         2},
        {"a PO file for another language",
         {{"Language: fr", "Language: ko"}},
         "msgstr \"\"",
         0,
         "the PO file's Language is 'ko', but txc004fr is in 'fr'"},
        {"another character set",
         {{"charset=UTF-8", "charset=ISO-8859-1"}},
         "msgstr \"\"",
         0,
         "the PO file's Content-Type must say charset=UTF-8"},
    };
}

// Reads the number after the first "txcpo: ", which is 7 characters long: "txcpo: 2" gives 2.
// Without such a summary the result is 0, which matches no row, as each expects at least one
// error.
int errors_counted(const std::string& output) {
    const size_t at = output.find("txcpo: ");
    return at == std::string::npos ? 0 : std::atoi(output.c_str() + at + 7);
}

TEST(PoRefusal, EachBadImportIsRefusedAtItsEntry) {
    for (const Fault& f : faults()) {
        SCOPED_TRACE(f.what);
        Files files = base_tree();
        // Done before the export, so that a fault can lie in the catalog itself; such a row needs
        // no edits.
        for (const auto& [path, content] : f.files) files[path] = content;
        CatalogTree tree(files);
        std::string po = export_of(tree, "txc004fr");
        // Each edit works on the result of the one before.
        for (const auto& [from, to] : f.edits) po = replaced(po, from, to);
        // Beside the catalogs folder and not in it, so that the PO file does not show up in the
        // snapshots.
        const fs::path po_file = tree.catalogs().parent_path() / "fr.po";
        write_file(po_file, po);
        // Looked up after the edits, which may add or remove lines. Zero would mean that the row's
        // anchor is out of date, and the expected position below would be meaningless.
        const int line = line_of(po, f.anchor);
        ASSERT_GT(line, 0) << "no '" << f.anchor << "' in the PO file";

        // Taken after the export and just before the import, so that a difference can only come
        // from the import.
        const auto before = snapshot(tree.catalogs());
        std::string output;
        const int status = run(std::string(TXCPO) + " import --data " + tree.data().string() + " " + po_file.string() +
                                   " " + tree.catalog("txc004fr").string() + " " + tree.catalog("txc004en").string(),
                               output);
        EXPECT_EQ(status, 1) << output;
        // The message is the last part of what is searched for, so a row may give only its start
        // and leave out parts that vary, such as the line number of a first msgctxt.
        const std::string expected = po_file.string() + ":" + std::to_string(line + f.below) + ": error: " + f.message;
        EXPECT_NE(output.find(expected), std::string::npos) << "expected: " << expected << "\n" << output;
        // Where a row expects 2 errors, only one has its message checked; the count makes sure
        // that the other is there and that no more follow.
        EXPECT_EQ(errors_counted(output), f.errors) << output;
        EXPECT_NE(output.find("import refused, the catalog is unchanged"), std::string::npos) << output;
        // Compares the whole folder, so a change to another catalog or a stray new file fails as
        // well.
        EXPECT_EQ(snapshot(tree.catalogs()), before);
    }
}

TEST(PoRefusal, EveryProblemOfARunIsReportedInTheOrderOfThePoFile) {
    CatalogTree tree(base_tree());
    std::string po = export_of(tree, "txc004fr");
    // The edits are made out of file order, with the label first, so that the expected order below
    // cannot come from the order of the edits. None of them adds or removes a line.
    po = replaced(po, "msgstr \"N&om :\"", "msgstr \"Nom :\"");
    po = replaced(po, "msgstr \"%1zLa liste", "msgstr \"%2zLa liste");
    // The flag line is the same in many entries; the msgctxt after it picks out 54.4.
    po = replaced(po, "#, no-c-format\nmsgctxt \"54.4\"", "#, fuzzy, no-c-format\nmsgctxt \"54.4\"");
    Diagnostics diags;
    // Called in the process instead of through the tool, which gives the diagnostics as a list
    // with lines to compare.
    EXPECT_FALSE(plan_import("fr.po", po, tree.catalog("txc004fr"), tree.catalog("txc004en"), tree.data(), diags));
    // Three edits give four errors, as the changed opening directive breaks two rules.
    ASSERT_EQ(diags.errors(), 4) << listing(diags);
    std::vector<int> lines;
    // Only errors are compared, so a warning in the list would not upset the expected lines.
    for (const Diagnostic& d : diags.list())
        if (d.severity == Severity::error) lines.push_back(d.line);
    const int opening = line_of(po, "msgstr \"%2zLa liste");  // the directives differ, and the opening one
    // The line of the opening directive comes twice, once for each of its errors, and the label,
    // though edited first, comes last.
    EXPECT_EQ(lines, (std::vector<int>{opening, opening, line_of(po, "#, fuzzy"), line_of(po, "msgstr \"Nom :\"")}));
}

TEST(PoRefusal, OnlyTranslationsImport) {
    CatalogTree tree(base_tree());
    const std::string po = export_of(tree, "txc004fr");
    // The PO file is a good French export in both rounds, so the refusal hangs on the catalog
    // named as the target: the English one that serves as the source, and one outside the core
    // catalogs.
    for (const char* name : {"txc004en", "txc054en"}) {
        Diagnostics diags;
        EXPECT_FALSE(plan_import("fr.po", po, tree.catalog(name), tree.catalog("txc004en"), tree.data(), diags));
        const std::string expected = "'" + std::string(name) + "' is not a translated core catalog";
        EXPECT_NE(listing(diags).find(expected), std::string::npos) << listing(diags);
    }
    // Fresh diagnostics, so that the search below cannot find a message left from the loop.
    Diagnostics diags;
    EXPECT_FALSE(
        plan_import("fr.po", "# nothing\n", tree.catalog("txc004fr"), tree.catalog("txc004en"), tree.data(), diags));
    EXPECT_NE(listing(diags).find("fr.po:1: error: the PO file has no header entry"), std::string::npos)
        << listing(diags);
}

}  // namespace
}  // namespace txc::po
