// The figures that stats computes, their comparison with expected ones, the
// shape files and the gap of a catalog that is not complete yet.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "checker/expect.h"
#include "checker/report.h"
#include "checker/text.h"
#include "tests/checker/catalog_tree.h"

namespace txc::cat {
namespace {

using test::base_tree;
using test::CatalogTree;
using test::Files;

// One expected figure: the catalog's name, the figure's key and the value as text. The value is a
// std::string because the longest_bytes row for txc004en is worked out with std::strlen and
// std::to_string, while the other two members can stay literals. Values are compared as strings,
// so a list such as "54 169 205 615" has to agree in order and spacing too.
struct Computed {
    const char* catalog;
    const char* key;
    std::string value;
};

// Counted by hand from the clean tree of catalog_tree.h.
const Computed computed[] = {
    {"txc004en", "bound", "756"},
    {"txc004en", "groups", "15"},
    {"txc004en", "entries", "44"},
    {"txc004en", "empty", "1"},
    {"txc004en", "nonempty", "43"},
    {"txc004en", "distinct", "44"},
    {"txc004en", "longest_bytes",
     std::to_string(std::strlen("<GetMetadata><Metadata>%s</Metadata><Flags>%d</Flags></GetMetadata>"))},
    {"txc004en", "labels_with_marker", "3"},
    {"txc004en", "prompts_slash", "1"},
    {"txc004en", "prompts_backslash", "1"},
    {"txc004en", "keyword_items_276", "4"},
    {"txc004en", "keyword_items_277", "4"},
    {"txc004en", "closing_with_digit", "1"},
    {"txc004en", "closing_in_last_row", "2"},
    {"txc004en", "colour_rows", "2"},
    {"txc004en", "names_154", "2"},
    {"txc004en", "number_rows_154", "1"},
    {"txc004en", "code_texts_756", "2"},
    {"txc004en", "module_texts_756", "1"},
    {"txc004en", "markup", "1"},
    {"txc004en", "view_definitions", "1"},
    {"txc004en", "view_icons", "1"},
    {"txc004en", "opening", "3"},
    {"txc004en", "opening:%3z", "2"},
    {"txc004en", "uses:%m", "5"},
    {"txc004en", "uses:%s", "16"},
    {"txc004en", "final:z", "5"},
    {"txc004en", "n_ends_text", "1"},
    {"txc004en", "n2_opens", "1"},
    {"txc004en", "non_ascii_texts", "1"},
    {"txc004en", "leading_blank", "1"},
    {"txc004fr", "entries", "18"},
    {"txc004fr", "equal_to_english", "3"},
    {"txc004fr", "groups_all_english", "740"},
    {"txc004fr", "groups_no_english", "54 169 205 615"},
    {"txc004fr", "non_ascii_chars", "\xc3\xa9 \xc3\xa8 \xc3\xa0 \xc3\xaa"},
    {"txc004fr", "prompts_backslash", "1"},
    {"txc004fr", "labels_colon", "1"},
    {"txc004fr", "labels_blank_colon", "1"},
    {"txc004zt", "labels_with_marker", "2"},
    {"txc004zt", "vocabulary", "none"},
    {"txc004zt", "longest_chars", "5"},
    {"txc004zt", "longest_bytes", "15"},
    {"txc004zt", "groups_no_english", "615"},
    {"txc054en", "placeholders", "2"},
    {"txc054en", "category_titles", "1"},
    {"txc054en", "shared_names", "0"},
    {"txc163en", "conversions", "s z n x"},
    {"txc163en", "n2_then_label", "1"},
    {"txc073en", "vocabulary", "%s %3z"},
};

// Computes the figures of each catalog folder in the tree and keys them by catalog name. One
// workspace and one list of diagnostics serve all folders. A folder whose catalog cannot be loaded
// gets no key in the map, so a later at() for it throws instead of comparing against nothing.
std::map<std::string, Figures> figures_of(const CatalogTree& tree) {
    std::map<std::string, Figures> out;
    Diagnostics diags;
    Workspace ws(tree.data());
    for (const auto& dir : catalog_folders(tree.catalogs()))
        if (const Catalog* cat = ws.catalog(dir, diags))
            out[cat->name] = catalog_figures(*cat, ws.context(dir, *cat, diags));
    // Checked here so that each test built on this helper notices an unreadable source. It looks
    // at errors alone, so a warning does not fail it, and as an EXPECT it still lets the map be
    // returned.
    EXPECT_EQ(diags.errors(), 0) << test::listing(diags);
    return out;
}

// Looks up every row of the table in one run over the clean tree. A catalog missing from the map
// ends the test through the exception of at().
TEST(Figures, AreCountedFromTheSources) {
    CatalogTree tree(base_tree());
    const auto figures = figures_of(tree);
    for (const Computed& c : computed) {
        const Figure* f = find_figure(figures.at(c.catalog), c.key);
        // An ASSERT, because the next line reads through f. A wrong value is an EXPECT instead, so
        // one run lists all the figures that differ.
        ASSERT_TRUE(f) << c.catalog << " " << c.key;
        EXPECT_EQ(f->value, c.value) << c.catalog << " " << c.key;
    }
}

// Replaces two files of the clean tree so that figures which count irregularities have something
// to count.
TEST(Figures, CountSharedIconNamesAndWarnings) {
    Files files = base_tree();
    // "file" stands at numbers 2 and 4, which makes one shared name; the clean tree has none, as
    // the shared_names row of the table says.
    files["catalogs/txc054en/542.txt"] = "group 542\n1 folder\n2 file\n3 iconlg\n4 file\n";
    files["catalogs/txc004fr/054.txt"] = "group 54\n1 La liste est vide\n2 Ev\\u00e9nement %d sur %d.\n";
    CatalogTree tree(files);
    const auto figures = figures_of(tree);
    EXPECT_EQ(find_figure(figures.at("txc054en"), "shared_names")->value, "1");
    EXPECT_EQ(find_figure(figures.at("txc004fr"), "warnings:punctuation")->value, "1");
    // A kind of warning that found nothing still has its figure, with the value 0, so the lookup
    // succeeds.
    EXPECT_EQ(find_figure(figures.at("txc004fr"), "warnings:blanks")->value, "0");
}

// Text 1 ends in a colon right after the letter, text 2 in a blank and a colon, text 3 in full
// stops. labels_colon counts the first two and labels_blank_colon the second alone. Text 1 carries
// no mnemonic marker and is counted all the same.
TEST(Figures, CountTranslatedLabelsEndingInAColon) {
    Files files = base_tree();
    files["catalogs/txc004en/615.txt"] = "group 615\n1 Library:\n2 &Name:\n3 &Browse...\n";
    files["catalogs/txc004fr/615.txt"] = "group 615\n1 Biblioth\\u00e8que:\n2 N&om :\n3 &Parcourir...\n";
    CatalogTree tree(files);
    const auto figures = figures_of(tree);
    EXPECT_EQ(find_figure(figures.at("txc004fr"), "labels_colon")->value, "2");
    EXPECT_EQ(find_figure(figures.at("txc004fr"), "labels_blank_colon")->value, "1");
}

// Adds up the entries by hand beside total_figures, so that the sum is checked against the loaded
// catalogs and not against a number that has to be kept up to date.
TEST(Figures, TotalsSumTheCatalogs) {
    CatalogTree tree(base_tree());
    Diagnostics diags;
    Workspace ws(tree.data());
    // Plain pointers that nothing here frees. The workspace they come from is declared earlier and
    // so outlives this vector.
    std::vector<const Catalog*> all;
    size_t entries = 0;
    for (const auto& dir : catalog_folders(tree.catalogs())) {
        all.push_back(ws.catalog(dir, diags));
        // Empty entries count as entries too: the 44 of txc004en are 43 with a text and 1 without.
        entries += all.back()->texts.size();
    }
    const Figures totals = total_figures(all);
    EXPECT_EQ(find_figure(totals, "catalogs")->value, "7");
    EXPECT_EQ(find_figure(totals, "entries")->value, std::to_string(entries));
    EXPECT_EQ(find_figure(totals, "empty")->value, "2");  // 205.2 in English and French
    // Five of the six are those of txc004en, as the table above has it; the other catalogs add
    // one.
    EXPECT_EQ(find_figure(totals, "uses:%m")->value, "6");
}

// One comparison: a computed figure, the expected value as a figures file writes it, and whether
// the two agree.
struct Verdict {
    const char* actual;
    const char* expected;
    bool matches;
};

// "~92" allows a tenth of 92, that is 9.2, to either side: 83 is 9 away and passes, 82 and 102 are
// 10 away and fail. A tenth of 0 is 0, so "~0" takes nothing but 0. Both ends of "86-87" belong to
// the range. Lists of words agree in any order, but no word may be lacking and repeats count: "%s
// %d" does not satisfy "%d %s %s".
const Verdict verdicts[] = {
    {"92", "92", true},           {"91", "92", false},    {"100", "~92", true},   {"102", "~92", false},
    {"83", "~92", true},          {"82", "~92", false},   {"0", "~0", true},      {"1", "~0", false},
    {"86", "86-87", true},        {"87", "86-87", true},  {"88", "86-87", false}, {"", "5", false},
    {"54 55", "55 54", true},     {"54", "54 55", false}, {"none", "none", true}, {"%s", "none", false},
    {"%s %d", "%d %s %s", false},
};

TEST(Expect, ComparesEachKindOfFigure) {
    for (const Verdict& v : verdicts)
        EXPECT_EQ(figure_matches(v.actual, v.expected), v.matches) << v.actual << " against " << v.expected;
    // The form of the expected value alone selects the kind of comparison: a tilde before a count,
    // two counts joined by a hyphen, a single count, and anything else as words. "54 169" is
    // therefore a list of words although it consists of digits.
    EXPECT_EQ(tolerance_of("~5"), Tolerance::within_10_percent);
    EXPECT_EQ(tolerance_of("1-7"), Tolerance::range);
    EXPECT_EQ(tolerance_of("7"), Tolerance::exact);
    EXPECT_EQ(tolerance_of("54 169"), Tolerance::words);
}

// Follows one figures file from reading through comparison to the printed table.
TEST(Expect, PutsExpectedBesideComputedAndMarksEach) {
    CatalogTree tree(Files{{"en.figures", "# comment\ncatalog txc004en\nentries 44\nempty ~9\nmissing 3\n"}});
    Diagnostics diags;
    // CatalogTree places files by their path below its root, and the root is the parent of the
    // catalogs folder.
    auto expected = read_expected(tree.catalogs().parent_path() / "en.figures", diags);
    ASSERT_TRUE(expected) << test::listing(diags);
    const Figures actual = {{"entries", "44"}, {"empty", "1"}, {"groups", "15"}};
    const auto rows = compare(actual, &*expected);
    // The rows are indexed below, so a wrong number of them has to end the test here. The order is
    // that of the expected file first (entries, empty, missing), followed by figures that were
    // computed but not expected (groups).
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_TRUE(rows[0].matches);
    // "~9" allows 0.9 to either side, and the computed value is 1.
    EXPECT_FALSE(rows[1].matches);
    EXPECT_FALSE(rows[2].matches);  // expected but not computed
    EXPECT_EQ(rows[3].key, "groups");
    // An empty expected text marks a figure for which the file states nothing.
    EXPECT_TRUE(rows[3].expected.empty());

    char* text = nullptr;
    size_t size = 0;
    // open_memstream allocates the buffer itself and sets text and size when the stream is flushed
    // or closed. They must not be read before the fclose, and the buffer has to be given back with
    // free.
    std::FILE* out = open_memstream(&text, &size);
    // The result is the number of rows that differ: "empty" and "missing". The row for "groups",
    // which has no expectation, does not add to it.
    EXPECT_EQ(print_figures(out, "txc004en", rows), 2);
    std::fclose(out);
    // Copied with its size, so that the buffer can be freed before the checks, which may then fail
    // without leaking it.
    const std::string printed(text, size);
    std::free(text);
    EXPECT_NE(printed.find("empty"), std::string::npos);
    EXPECT_NE(printed.find("~9"), std::string::npos);
    // The table spells out the tolerance that the tilde stands for.
    EXPECT_NE(printed.find("within 10 %"), std::string::npos);
    EXPECT_NE(printed.find("DIFFERS"), std::string::npos);
}

// Both problems must come out of a single reading: the repeated key does not stop it, and the lack
// of a catalog line is still reported. That second message has no line number because it concerns
// the file as a whole.
TEST(Expect, RefusesAFileWithoutCatalogOrWithAKeyTwice) {
    CatalogTree tree(Files{{"a.figures", "entries 4\nentries 5\n"}});
    Diagnostics diags;
    EXPECT_FALSE(read_expected(tree.catalogs().parent_path() / "a.figures", diags));
    const std::string all = test::listing(diags);
    EXPECT_NE(all.find("a.figures:2: error: figure 'entries' is given twice"), std::string::npos) << all;
    EXPECT_NE(all.find("a.figures: error: the figures name no catalog"), std::string::npos) << all;
}

// Expected values that cannot be compared: each is an error at its line,
// never a crash or an overflow.
struct BadFigures {
    const char* what;
    const char* content;
    // Searched for as part of the listing, so a row may give just the beginning of a message.
    const char* message;
};

// A hyphen makes a value a range even where a minus sign was meant, so "-5" is refused as a range
// and "12a" as a count. Numbers near the 64-bit limit are refused as well, even in a range whose
// two ends are equal. Blanks after a key do not make a value, and a blank before it does not count
// as indentation.
const BadFigures bad_figures[] = {
    {"a key with blanks and no value", "catalog txc004en\nentries   \n",
     "a.figures:2: error: a figure line is 'key value': 'entries' has no value"},
    {"a key alone", "catalog txc004en\nentries\n", "a.figures:2: error: a figure line is 'key value'"},
    {"a line starting with a blank", "catalog txc004en\n entries 5\n",
     "a.figures:2: error: a figure line is 'key value'"},
    {"the lowest 64-bit number after ~", "catalog txc004en\nentries ~-9223372036854775808\n",
     "a.figures:2: error: figure 'entries': '~-9223372036854775808': '~' takes a count"},
    {"a count beyond 64 bits after ~", "catalog txc004en\nentries ~99999999999999999999\n",
     "a.figures:2: error: figure 'entries': '~99999999999999999999': '~' takes a count"},
    {"~ alone", "catalog txc004en\nentries ~\n", "a.figures:2: error: figure 'entries': '~': '~' takes a count"},
    {"a negative count", "catalog txc004en\nentries -5\n", "a.figures:2: error: figure 'entries': '-5' is not a range"},
    {"a range of the largest numbers", "catalog txc004en\nentries 9223372036854775807-9223372036854775807\n",
     "a.figures:2: error: figure 'entries': '9223372036854775807-9223372036854775807' is not a range"},
    {"a range backwards", "catalog txc004en\nmarkup 87-86\n",
     "a.figures:2: error: figure 'markup': '87-86': the range ends before it begins"},
    {"a range without its end", "catalog txc004en\nmarkup 86-\n",
     "a.figures:2: error: figure 'markup': '86-' is not a range"},
    {"a count with a letter", "catalog txc004en\nentries 12a\n",
     "a.figures:2: error: figure 'entries': '12a' is not a count"},
};

// Each row gets its own tree and diagnostics, so a message left by one row cannot satisfy the
// next. Both effects are required: no result, and the message at its line.
TEST(Expect, RefusesValuesThatCannotBeCompared) {
    for (const BadFigures& b : bad_figures) {
        CatalogTree tree(Files{{"a.figures", b.content}});
        Diagnostics diags;
        EXPECT_FALSE(read_expected(tree.catalogs().parent_path() / "a.figures", diags)) << b.what;
        EXPECT_NE(test::listing(diags).find(b.message), std::string::npos)
            << b.what << "\nexpected: " << b.message << "\ngot:\n"
            << test::listing(diags);
    }
}

// Calls the comparison directly, without read_expected to refuse the value first. The distance
// from 9223372036854775807 to -9223372036854775808 does not fit into 64 bits, so the answer has to
// come without subtracting. It does because a tilde before a minus sign is no tolerance: such a
// value is compared as a word. Counts of fifteen digits are still compared as numbers.
TEST(Expect, ComparesOnlyCountsThatCannotOverflow) {
    EXPECT_FALSE(figure_matches("9223372036854775807", "~-9223372036854775808"));
    EXPECT_FALSE(figure_matches("0", "~-9223372036854775808"));
    EXPECT_EQ(tolerance_of("~-5"), Tolerance::words);
    EXPECT_TRUE(figure_matches("999999999999999", "~999999999999999"));
    EXPECT_TRUE(figure_matches("5", "0-999999999999999"));
}

// One faulty shape file for txc073en, with the message expected from reading it.
struct BadShape {
    const char* what;
    const char* content;
    const char* message;
};

// Numbers must ascend across the whole line as well as within a range, so "5-9 3" fails at the 3.
// Two limits give two messages: 9999999999 does not fit an int and is "not a number or a range",
// whereas 2147483647 can be read but lies outside -32768 to 32767. Group numbers start at 0. In
// "-2147483648--1" the second hyphen separates the ends and the third is a minus sign.
const BadShape bad_shapes[] = {
    {"numbers out of order", "catalog txc073en\ngroup 684: 5-9 3\n", "txc073en.shape:2: error: numbers must ascend: '3'"},
    {"a range backwards", "catalog txc073en\ngroup 684: 9-5\n", "txc073en.shape:2: error: numbers must ascend"},
    {"not a number", "catalog txc073en\ngroup 684: 1-x\n", "txc073en.shape:2: error: '1-x' is not a number or a range"},
    {"empty entry outside the groups", "catalog txc073en\ngroup 684: 1-3\nempty 684: 4\n",
     "txc073en.shape: error: empty entry 684.4 is not one of the shape's numbers"},
    {"unknown line", "catalog txc073en\nnumbers 684: 1\n", "txc073en.shape:2: error: unknown shape line 'numbers'"},
    {"another catalog", "catalog txc163en\ngroup 823: 1\n",
     "txc073en.shape:1: error: this is the shape of txc073en, not of txc163en"},
    {"a group twice", "catalog txc073en\ngroup 684: 1\ngroup 684: 2\n",
     "txc073en.shape:3: error: group 684 is given twice"},
    {"like a group that the other lacks", "catalog txc073en\nlike txc004en: 54 99\n",
     "txc073en.shape:2: error: txc004en has no group 99"},
    {"a range up to the largest int", "catalog txc073en\ngroup 684: 1-2147483647\n",
     "txc073en.shape:2: error: '1-2147483647' is out of range: message numbers run from -32768 to 32767"},
    {"a range from the lowest int", "catalog txc073en\ngroup 684: -2147483648--1\n",
     "txc073en.shape:2: error: '-2147483648--1' is out of range"},
    {"a number beyond int", "catalog txc073en\ngroup 684: 1-9999999999\n",
     "txc073en.shape:2: error: '1-9999999999' is not a number or a range"},
    {"a message number beyond 32767", "catalog txc073en\ngroup 684: 32768\n",
     "txc073en.shape:2: error: '32768' is out of range"},
    {"a group beyond 32767", "catalog txc073en\ngroup 32768: 1\n",
     "txc073en.shape:2: error: '32768' is not a group number"},
    {"a negative group", "catalog txc073en\nempty -1: 1\n", "txc073en.shape:2: error: '-1' is not a group number"},
    {"like a group beyond 32767", "catalog txc073en\nlike txc004en: 54-2147483647\n",
     "txc073en.shape:2: error: '54-2147483647' is out of range: group numbers run from 0 to 32767"},
};

TEST(Shape, RefusesABadShapeFile) {
    for (const BadShape& b : bad_shapes) {
        // The English shape is there for the rows with a "like" line: it holds group 54 but not
        // 99, which makes "54 99" fail at its second number.
        CatalogTree tree(
            Files{{"data/txc073en.shape", b.content}, {"data/txc004en.shape", "catalog txc004en\ngroup 54: 1-20\n"}});
        Diagnostics diags;
        EXPECT_FALSE(read_shape(tree.data(), "txc073en", diags)) << b.what;
        EXPECT_NE(test::listing(diags).find(b.message), std::string::npos)
            << b.what << "\nexpected: " << b.message << "\ngot:\n"
            << test::listing(diags);
    }
}

// A "like" line copies groups from another catalog's shape in the same folder, together with their
// empty entries. Group 54 is not named in it and so stays out.
TEST(Shape, TakesATranslationsGroupsFromEnglish) {
    CatalogTree tree(Files{{"data/txc004en.shape",
                            "catalog txc004en\ngroup 54: 1-20\ngroup 58: 1-37 65-77\ngroup 205: 1-5\n"
                            "empty 205: 2 4\n"},
                           {"data/txc004fr.shape", "catalog txc004fr\nlike txc004en: 58 205\n"}});
    Diagnostics diags;
    auto fr = read_shape(tree.data(), "txc004fr", diags);
    ASSERT_TRUE(fr) << test::listing(diags);
    EXPECT_FALSE(fr->holds_group(54));
    EXPECT_TRUE(fr->holds(58, 37));
    EXPECT_FALSE(fr->holds(58, 38));
    EXPECT_TRUE(fr->holds(58, 65));
    // Group 58 has 37 numbers in 1-37 and 13 in 65-77, which makes 50; group 205 adds 5, its two
    // empty entries included.
    EXPECT_EQ(fr->entries(), 50u + 5u);
    EXPECT_EQ(fr->empties(), 2u);
    EXPECT_TRUE(fr->empty_at(205, 4));
    // Consecutive numbers are joined into ranges again, so the text equals what the English shape
    // file says.
    EXPECT_EQ(ranges_text(fr->groups.at(58)), "1-37 65-77");
}

// Compares catalogs with their shapes in three states: complete, a group with numbers missing, and
// a whole group missing.
TEST(Shape, GapListsWhatIsMissing) {
    Files files = base_tree();
    files["catalogs/txc073en/684.txt"] = "group 684\n2 &Name:\n";
    CatalogTree tree(files);
    Diagnostics diags;
    Workspace ws(tree.data());
    const Catalog* fr = ws.catalog(tree.catalog("txc004fr"), diags);
    const Catalog* dialogs = ws.catalog(tree.catalog("txc073en"), diags);
    const Gap fr_gap = gap(*fr, *ws.shape("txc004fr", diags));
    EXPECT_TRUE(fr_gap.missing_groups.empty());
    EXPECT_TRUE(fr_gap.none());
    const Gap g = gap(*dialogs, *ws.shape("txc073en", diags));
    EXPECT_EQ(g.missing_entries, 2u);
    // The shape gives group 684 the numbers 1 to 3 and the file holds 2. The group counts as
    // present because it has some of its entries.
    EXPECT_EQ(g.missing_numbers.at(684), (std::vector<int>{1, 3}));

    // Changes the map alone. The first tree was written before this, so a second tree and a second
    // workspace are needed to see the group gone.
    files.erase("catalogs/txc004fr/169.txt");
    CatalogTree smaller(files);
    Workspace ws2(smaller.data());
    const Gap fr2 = gap(*ws2.catalog(smaller.catalog("txc004fr"), diags), *ws2.shape("txc004fr", diags));
    EXPECT_EQ(fr2.missing_groups, (std::vector<int>{169}));
    // The entries of a missing group count as missing entries too; French group 169 has two.
    EXPECT_EQ(fr2.missing_entries, 2u);

    char* text = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    // Prints the gap of the first tree, so the shape has to come from its workspace, not from ws2.
    print_gap(out, *ws.shape("txc073en", diags), g);
    std::fclose(out);
    EXPECT_NE(std::string(text, size).find("gap: 0 of 1 groups missing, 2 of 3 entries missing"), std::string::npos)
        << std::string(text, size);
    // Freed last, since the check above and its failure message both read the buffer.
    std::free(text);
}

}  // namespace
}  // namespace txc::cat

namespace txc::cat {
namespace {

// A text's characters, walked from its bytes: one, two, three and four bytes
// a character, against the checker's own decoder.
TEST(Text, WalksTheCharactersOfItsBytes) {
    for (const char* bytes : {"", "plain", "caf\xc3\xa9", "\xe5\x90\x8d\xe7\xa8\xb1(&N):", "a\xf0\x9f\x98\x80z",
                              "\xc3\xa9\xc3\xa8\xc3\xa0 \xea\xb0\x80"}) {
        Text t;
        // Assigned after t was made: chars has to read the text as it stands now, not as it was at
        // construction.
        t.message.text = bytes;
        const std::u32string expected = characters(t.message.text);
        EXPECT_EQ(t.chars.str(), expected) << bytes;
        EXPECT_EQ(t.chars.size(), expected.size()) << bytes;
        EXPECT_EQ(t.chars.empty(), expected.empty()) << bytes;
        // Positions count characters, not bytes. In the sample of "a", a four-byte character and
        // "z", the z is at 2 although its byte is at 5.
        for (char32_t c : expected) EXPECT_EQ(t.chars.find(c), expected.find(c)) << bytes;
        // This character occurs in none of the samples, but its first UTF-8 byte, c3, does. A
        // search that compared no more than the first byte would find it in the third sample.
        EXPECT_EQ(t.chars.find(U'\u00ff'), std::u32string::npos) << bytes;
        // A copy walks its own text.
        Text copy = t;
        // If the copy's chars still pointed at the text of t, it would now read "other".
        t.message.text = "other";
        EXPECT_EQ(copy.chars.str(), expected) << bytes;
    }
}

}  // namespace
}  // namespace txc::cat
