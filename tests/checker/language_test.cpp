// The host's language: LANGUAGE.md is read for its names, lint refuses a
// keyword it does not define, and a directive whose family contradicts the
// words next to it is warned about.
#include "checker/language.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/checker/catalog_tree.h"

namespace txc::cat {
namespace {

using test::base_tree;
using test::CatalogTree;
using test::Files;

// A small language file with one row for each form the parser must tell apart: several names in a
// cell, a name of two words, macro words behind a doubled percent sign, and options. QUOTED has no
// "=" of its own but shares its row with one that does. The last row has its backquoted word in
// the second cell, where it must not count.
const char* const language_md =
    "# The language\n"
    "| Statement | What it does |\n"
    "|---|---|\n"
    "| `BUILD` | opens an input step |\n"
    "| `HEADLINE` | a title line |\n"
    "| `IF`, `THEN` | a condition |\n"
    "| `GROUP EACH` | a grouping of two words |\n"
    "| `%%SET`, `%%SUBSTR_M` | macro words |\n"
    "| `%%Y` | a pattern code |\n"
    "| `FROMROW=`, `QUOTED` | options |\n"
    "| `APPLY` | opens a procedure |\n"
    "| `ORDER` | sorts |\n"
    "| not a name | `NOTFIRST` is in the second cell |\n";

TEST(Language, NamesComeFromTheFirstCellOfEachTableRow) {
    const Language lang = parse_language(language_md);
    for (const char* w : {"BUILD", "HEADLINE", "IF", "THEN", "GROUP EACH", "APPLY", "ORDER"})
        EXPECT_TRUE(lang.defines(w)) << w;
    // Macro words are looked up without their percent signs.
    for (const char* w : {"SET", "SUBSTR_M", "Y"}) EXPECT_TRUE(lang.defines_macro(w)) << w;
    for (const char* w : {"FROMROW=", "QUOTED"}) EXPECT_TRUE(lang.defines_option(w)) << w;
    EXPECT_FALSE(lang.defines("NOTFIRST"));
    EXPECT_FALSE(lang.defines("SET"));   // a macro word is not a statement of the steps
    EXPECT_FALSE(lang.defines("EACH"));  // only as part of GROUP EACH
}

// Reads the file in the source folder instead of a made-up tree, so a core word dropped from it
// fails here. TXC_SOURCE_DIR has to be defined by the build.
TEST(Language, TheProjectsOwnFileDefinesItsCoreWords) {
    std::ifstream in(std::string(TXC_SOURCE_DIR) + "/catalogs/LANGUAGE.md");
    // An ASSERT, since without the file each word below would fail and hide the cause.
    ASSERT_TRUE(in) << "catalogs/LANGUAGE.md";
    std::stringstream text;
    text << in.rdbuf();
    const Language lang = parse_language(text.str());
    for (const char* w : {"BUILD", "APPLY", "GO", "READ", "KEYS", "PARSE", "INLINE", "QUERY", "FMTDEF", "ORDER BY"})
        EXPECT_TRUE(lang.defines(w)) << w;
    for (const char* w : {"DEFINE", "ENDDEF", "SET", "INSERT", "LOOP", "ENDLOOP", "ECHO", "CALC", "FCALC", "CALLFN",
                          "VERBATIM", "WORD_M"})
        EXPECT_TRUE(lang.defines_macro(w)) << w;
}

// One text to lint against language_md. The description also becomes the test's name, so two rows
// must not differ in punctuation alone.
struct Case {
    const char* what;
    const char* text;     // text 2 of English group 711
    const char* message;  // expected at line 3 of 711.txt; null: nothing reported
};

// One kind word covers the whole list before it, so "IF, THEN and PRINTIT statements" checks three
// names. A number after a defined name is accepted, as in HEADLINE2. For %lx the noun decides:
// rows are counted, a request is identified. After "at", %d is reported where it ends the sentence
// or "by" follows, but not before a unit or a percent sign, nor after "starts".
const Case cases[] = {
    {"a defined macro word", "The %%SET statement gives &x a value.", nullptr},
    {"a masked variant", "%%SUBSTR_M returns a masked result.", nullptr},
    {"a macro word it lacks", "The %%ASSIGN statement gives &x a value.",
     "error: '%%ASSIGN' is not a macro keyword of the host's language"},
    {"a pattern code", "The code %%Y writes the year.", nullptr},
    {"lower case after %% is not a keyword", "The sample writes %%set.", nullptr},
    {"a percent sign in running text", "Done: 50%% of the rows.", nullptr},
    {"a defined statement", "The BUILD statement names the data sets.", nullptr},
    {"a numbered form of a statement", "The HEADLINE2 statement sets the second title.", nullptr},
    {"a statement it lacks", "The CREATEDATA statement names the data sets.",
     "error: 'CREATEDATA' is not a name of the host's language (it is called a statement here)"},
    {"every name of a list", "The IF, THEN and PRINTIT statements stand here.",
     "error: 'PRINTIT' is not a name of the host's language"},
    {"a macro word before the kind is checked as a macro word", "The %%SET and %%ASSIGN statements.",
     "error: '%%ASSIGN' is not a macro keyword"},
    {"a macro word without its percent signs", "The SET statement gives &x a value.",
     "error: 'SET' is not a name of the host's language (it is called a statement here)"},
    {"both parts of a hyphenated name", "The IF-OTHER statement.", "error: 'OTHER' is not a name"},
    {"a name of two words", "The GROUP EACH clause is missing.", nullptr},
    {"one word of a two-word name alone", "The EACH loop ends here.",
     "error: 'EACH' is not a name of the host's language (it is called a loop here)"},
    {"a plural kind word", "Two PRINTIT procedures ran.", "error: 'PRINTIT' is not a procedure of the host's language"},
    {"a procedure after APPLY", "APPLY SORTIT FROM=a;", "error: 'SORTIT' is not a procedure of the host's language"},
    {"a defined procedure after APPLY", "APPLY ORDER FROM=a;", nullptr},
    {"a lower-case word before the kind", "The input step ended.", nullptr},
    {"a kind word inside another word", "The BUILD statementless form.", nullptr},
    // Directives that contradict their words: warnings.
    {"a hexadecimal count", "Only %lx rows were read.",
     "warning: '%lx' is not a count, but it counts rows: write a count with %d or %ld"},
    {"a character form for a count", "It holds %c characters.", "warning: '%c' is not a count, but it counts characters"},
    {"a hexadecimal identifier", "The request %lx was canceled.", nullptr},
    {"an integer form after since", "Kept since %d.",
     "warning: '%d' after 'since' is an integer form for a point in time"},
    {"an integer form after until", "Licensed until %ld.", "warning: '%ld' after 'until' is an integer form"},
    {"an integer form after on", "It expired on %i.", "warning: '%i' after 'on' is an integer form"},
    {"an integer form after at, at the end", "The step was stopped at %d.",
     "warning: '%d' after 'at' is an integer form"},
    {"an integer form after at, then by", "Last saved at %d by %s.", "warning: '%d' after 'at' is an integer form"},
    {"a number at which something starts", "A running number that starts at %d.", nullptr},
    {"a number at a unit", "Printed at %d dots per inch.", nullptr},
    {"a percentage after at", "Zoomed in at %d%%.", nullptr},
    {"a date form after since", "Kept since %y.", nullptr},
    {"percent spelled out", "Reading: %d percent done.", "warning: '%d percent': write a percentage as %d%%"},
    {"a percentage written with its sign", "Reading: %d%% done.", nullptr},
};

// GoogleTest finds this overload through the parameter's namespace and shows the description in
// its output instead of the bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.what;
}

class LanguageCase : public ::testing::TestWithParam<Case> {};

TEST_P(LanguageCase, IsReportedAsExpected) {
    const Case& c = GetParam();
    Files files = base_tree();
    files["catalogs/LANGUAGE.md"] = language_md;
    files["catalogs/txc004en/711.txt"] = std::string("group 711\n1 %m%s, %m%s, %m%s and %m%s\n2 ") + c.text + "\n";
    CatalogTree tree(files);
    const Diagnostics diags = test::lint_tree(tree);
    const std::string all = test::listing(diags);
    if (!c.message) {
        // The list holds warnings as well as errors, so silence here means neither. The return
        // also keeps the null message out of the string built below.
        EXPECT_TRUE(diags.list().empty()) << all;
        return;
    }
    // Exactly one, so a row also fails when a second rule objects to the same text.
    EXPECT_EQ(diags.list().size(), 1u) << all;
    EXPECT_NE(all.find(std::string("txc004en/711.txt:3: ") + c.message), std::string::npos)
        << "expected: " << c.message << "\ngot:\n"
        << all;
}

// GoogleTest accepts letters, digits and underscores in a parameter's name, so each other
// character becomes an underscore: "a date form after since" turns into a_date_form_after_since.
INSTANTIATE_TEST_SUITE_P(All, LanguageCase, ::testing::ValuesIn(cases), [](const auto& info) {
    std::string name;
    // The cast matters because std::isalnum is undefined for negative values, which a plain char
    // can have.
    for (const char* p = info.param.what; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

TEST(Language, TranslationsAreCheckedForMacroWordsOnly) {
    // A translation writes its own words around the keywords: "l'instruction
    // BUILD". Its macro keywords are the same as English's.
    Files files = base_tree();
    files["catalogs/LANGUAGE.md"] = language_md;
    // The 12 is the length of "La liste des". Those words must stay in test::fr_054: if find
    // fails, replace throws because the position lies beyond the string.
    files["catalogs/txc004fr/054.txt"] =
        std::string(test::fr_054)
            .replace(std::string(test::fr_054).find("La liste des"), 12, "%%ASSIGN et PRINTIT statement");
    CatalogTree tree(files);
    const std::string all = test::listing(test::lint_tree(tree));
    EXPECT_NE(all.find("txc004fr/054.txt:2: error: '%%ASSIGN' is not a macro keyword"), std::string::npos) << all;
    // PRINTIT stands right before "statement", which would be an error in English.
    EXPECT_EQ(all.find("PRINTIT"), std::string::npos) << all;
}

// The sentence with %%ASSIGN is an error once the language file is there, as the cases above show.
// Without the file the list must be empty, so its absence is not reported either.
TEST(Language, WithoutTheFileNothingIsChecked) {
    Files files = base_tree();
    files["catalogs/txc004en/711.txt"] = "group 711\n1 %m%s, %m%s, %m%s and %m%s\n2 The %%ASSIGN statement.\n";
    CatalogTree tree(files);
    const Diagnostics diags = test::lint_tree(tree);
    EXPECT_TRUE(diags.list().empty()) << test::listing(diags);
}

}  // namespace
}  // namespace txc::cat
