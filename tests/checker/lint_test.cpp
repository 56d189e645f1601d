// Lint on small catalogs: the clean ones pass, and each seeded fault is
// caught with its message, at its file and line, and nothing else is reported.
#include <gtest/gtest.h>

#include <cctype>

#include "tests/checker/catalog_tree.h"

namespace txc::cat {
namespace {

using test::base_tree;
using test::CatalogTree;
using test::Files;

// One seeded fault: what to change in the clean tree, and what lint must then say. The files are
// whole contents, not patches, so a row that changes one text still has to supply the group's
// header and whatever else it needs to be correct.
struct Fault {
    const char* what;
    // Keyed by the path below the tree's root. Some faults need two files at once: a catalog
    // counts as complete only when catalogs/COMPLETE names it, so that row changes this file and a
    // group file together.
    Files files;          // replaced or added in the clean tree
    // Searched for anywhere in the listing, so it may be cut short or start in mid-message. A
    // fault of a whole file, such as a group that the catalog does not hold, has no line number
    // after the path.
    const char* message;  // expected, with the file's end and the line
    // Counting all diagnostics shows that a fault does not set off unrelated rules. Some rows need
    // more than 1: guillemets are two characters and give one error each, and so do the two Greek
    // letters in group 154. A row that leaves this out expects a single diagnostic.
    int reported = 1;     // how many diagnostics the run gives in all
};

// Used as keys into Files, so each must equal the path in the clean tree letter for letter. With a
// different spelling the faulty text would go into an additional file, and the original would stay
// in place.
const char* const en054 = "catalogs/txc004en/054.txt";
const char* const fr054 = "catalogs/txc004fr/054.txt";
// Named with _file because en711 is the function below that builds the content of this file.
const char* const en711_file = "catalogs/txc004en/711.txt";

// The English group 54 with text 1 replaced.
std::string en54(const std::string& text) {
    return "group 54\n1 " + text +
           "\n2 Event %d of %d.\n3 %1zThe event list was cleared.%n%1zIt holds no event now.\n4 &Next Event\n"
           "5 /Clear the event list? /Y Yes /N No\n6 %3z%m(%s): the event refers to a closed window.\n";
}
// The English group 711 (which no translation holds) with text 2 replaced.
std::string en711(const std::string& text) {
    return "group 711\n1 %m%s, %m%s, %m%s and %m%s\n2 " + text + "\n";
}
// The French group 54 with one text replaced.
std::string fr54(int number, const std::string& text) {
    // The accents are written as escapes for the catalog's reader to decode, hence the doubled
    // backslashes. Each text repeats what lint compares with its English counterpart: the
    // directives, %m, the marker in "&Suivant", and the choices of the prompt.
    const char* texts[] = {"La liste des \\u00e9v\\u00e9nements est vide.",
                           "Ev\\u00e9nement %d sur %d.",
                           "%1zLa liste a \\u00e9t\\u00e9 vid\\u00e9e.%n%1zElle ne contient plus rien.",
                           "&Suivant",
                           "/Vider la liste ? /O Oui /N Non",
                           "%3z(%s) : l'\\u00e9v\\u00e9nement %m renvoie \\u00e0 une fen\\u00eatre ferm\\u00e9e."};
    std::string out = "group 54\n";
    for (int n = 1; n <= 6; ++n) out += std::to_string(n) + " " + (n == number ? text : texts[n - 1]) + "\n";
    return out;
}
std::string one(const char* group, const std::string& body) {
    return std::string("group ") + group + "\n" + body;
}

// clang-format off
const Fault faults[] = {
    // --- encoding and characters
    {"bad UTF-8 is the reader's error", {{en054, en54("Bad \xff byte.")}},
     "txc004en/054.txt:2: error: column 7: invalid UTF-8 byte"},
    {"character beyond the BMP", {{fr054, fr54(1, "Vide \xf0\x9f\x98\x80.")}},
     "txc004fr/054.txt:2: error: character U+1F600 lies beyond the Basic Multilingual Plane"},
    {"byte-order mark", {{en711_file, en711("\\uFEFFThe event list is empty.")}},
     "txc004en/711.txt:3: error: a byte-order mark (U+FEFF)"},
    {"line feed", {{en711_file, en711("Two\\u000Alines.")}}, "txc004en/711.txt:3: error: a line feed: write a line break as %n"},
    {"carriage return", {{en711_file, en711("Two\\u000Dlines.")}}, "txc004en/711.txt:3: error: a carriage return"},
    {"tab", {{en711_file, en711("A\\u0009column.")}}, "txc004en/711.txt:3: error: a tab"},
    {"control character", {{en711_file, en711("A bell\\u0007.")}}, "txc004en/711.txt:3: error: control character U+0007"},
    {"C1 control character", {{en711_file, en711("Next\\u0085line.")}}, "txc004en/711.txt:3: error: control character U+0085"},
    {"typographic apostrophe", {{fr054, fr54(1, "L\\u2019\\u00e9v\\u00e9nement.")}},
     "txc004fr/054.txt:2: error: typographic quotation mark '\xe2\x80\x99' (U+2019)"},
    {"guillemets", {{fr054, fr54(1, "La liste \\u00abvide\\u00bb.")}},
     "txc004fr/054.txt:2: error: typographic quotation mark '\xc2\xab' (U+00AB)", 2},
    {"typographic dash", {{en711_file, en711("The list \\u2014 empty.")}}, "txc004en/711.txt:3: error: typographic dash"},
    {"ellipsis character", {{en711_file, en711("Wait\\u2026")}}, "txc004en/711.txt:3: error: ellipsis character"},
    {"no-break space", {{fr054, fr54(1, "Vide\\u00a0: rien.")}}, "txc004fr/054.txt:2: error: no-break space U+00A0"},
    {"French character outside the set", {{fr054, fr54(1, "\\u00c9v\\u00e9nements.")}},
     "txc004fr/054.txt:2: error: character '\xc3\x89' (U+00C9) is not one of txc004fr's characters beyond ASCII"},
    {"Hanja in Korean", {{"catalogs/txc004ko/615.txt", one("615", "1 \\u6F22\n2 \\uC774\\uB984(&N):\n")}},
     "txc004ko/615.txt:2: error: character '\xe6\xbc\xa2' (U+6F22) is not one of txc004ko's characters"},
    {"CJK punctuation in Korean", {{"catalogs/txc004ko/615.txt", one("615", "1 \\uC120\\uD0DD\\u3001\n")}},
     "txc004ko/615.txt:2: error: character '\xe3\x80\x81' (U+3001) is not one of txc004ko's characters"},
    {"full-width colon in Traditional Chinese", {{"catalogs/txc004zt/615.txt", one("615", "1 \\u540D\\u7A31\\uFF1A\n")}},
     "txc004zt/615.txt:2: error: character '\xef\xbc\x9a' (U+FF1A) is not one of txc004zt's characters"},
    {"English beyond ASCII outside group 154", {{en711_file, en711("Caf\\u00e9.")}},
     "txc004en/711.txt:3: error: character '\xc3\xa9' (U+00E9): characters beyond ASCII stand only in group 154"},
    {"Greek in group 154", {{"catalogs/txc004en/154.txt", one("154", "1 \\u03b1\\u03b2\n2  31 28 31\n")}},
     "txc004en/154.txt:2: error: character '\xce\xb1' (U+03B1) is not one of txc004en's characters", 2},
    {"dialog catalog is ASCII only", {{"catalogs/txc073en/684.txt", one("684", "1 Caf\\u00e9\n")}},
     "txc073en/684.txt:2: error: character '\xc3\xa9' (U+00E9): txc073en is ASCII only"},

    // --- directive grammar and vocabulary
    {"blank flag", {{en711_file, en711("50% done.")}}, "txc004en/711.txt:3: error: '% ' would be a directive with a blank flag"},
    {"flag #", {{en711_file, en711("Hex %#x.")}}, "txc004en/711.txt:3: error: the flag '#' is not used"},
    {"flag 0", {{en711_file, en711("Zero %08d.")}}, "txc004en/711.txt:3: error: the flag '0' is not used"},
    {"two flags", {{en711_file, en711("Both %-+d.")}}, "txc004en/711.txt:3: error: a directive takes at most one flag"},
    {"positional argument", {{en711_file, en711("Second %2$s.")}}, "txc004en/711.txt:3: error: positional arguments"},
    {"star precision", {{en711_file, en711("Cut %.*s.")}}, "txc004en/711.txt:3: error: a '*' precision is not used"},
    {"precision without digits", {{en711_file, en711("Cut %.s.")}}, "txc004en/711.txt:3: error: a precision is a full stop and"},
    {"percent sign at the end", {{en711_file, en711("Done: 50%")}}, "txc004en/711.txt:3: error: a percent sign ends the text"},
    {"percent sign before punctuation", {{en711_file, en711("Done (50%).")}}, "txc004en/711.txt:3: error: '%)' begins no directive"},
    {"form not in use", {{en711_file, en711("Line %5d.")}}, "txc004en/711.txt:3: error: '%5d' is not one of the directive forms in use"},
    {"Traditional Chinese vocabulary", {{"catalogs/txc004zt/615.txt", one("615", "1 %i\n")}},
     "txc004zt/615.txt:2: error: '%i': txc004zt uses only %s, %d and %8b", 2},
    {"icon catalog holds no directive", {{"catalogs/txc054en/542.txt", one("542", "2000 %s\n")}},
     "txc054en/542.txt:2: error: txc054en holds no directive: '%s'"},
    {"dialog catalog vocabulary", {{"catalogs/txc073en/684.txt", one("684", "1 %u files\n")}},
     "txc073en/684.txt:2: error: '%u': txc073en uses only %s, %*s, %32s, %8b, %b, %d, %%, %2z and %3z"},
    {"security catalog conversions", {{"catalogs/txc163en/823.txt", one("823", "1 %c\n")}},
     "txc163en/823.txt:2: error: '%c': txc163en uses only the s, z, y, b, n, m, d, i, v and x conversions"},

    // --- where directives stand
    {"opening directive inside a line", {{en711_file, en711("The list %1zis empty.")}},
     "txc004en/711.txt:3: error: the opening directive %1z stands at the start of the text"},
    {"%-1z opening a text", {{en711_file, en711("%-1zThe list is empty.")}},
     "txc004en/711.txt:3: error: %-1z stands only at the start of a later line"},
    {"two opening directives on a line", {{en711_file, en711("%1z%3zThe list is empty.")}},
     "txc004en/711.txt:3: error: a line holds two opening directives (%1z and %3z)", 2},
    {"text-start tab after the start", {{en711_file, en711("Name:%+10t%s")}},
     "txc004en/711.txt:3: error: %+10t stands only at the start of a text"},
    {"%7t not after %n", {{en711_file, en711("%7t%s")}}, "txc004en/711.txt:3: error: %7t stands only right after %n"},
    {"cell tab at the start of a line", {{en711_file, en711("Rows:%n%37t%s")}},
     "txc004en/711.txt:3: error: %37t stands between the cells of a table row"},
    {"%m twice", {{en711_file, en711("%m%s and %m%s.")}}, "txc004en/711.txt:3: error: %m stands at most once in a text (2 here)"},
    {"a second text with four %m in group 711",
     {{"catalogs/txc004en/711.txt", one("711", "1 %m%s, %m%s, %m%s and %m%s\n2 %m%s %m%s %m%s %m%s\n")}},
     "txc004en/711.txt:3: error: only one text of group 711 holds %m four times"},
    {"%m four times outside group 711", {{"catalogs/txc004en/058.txt", one("58", "1 %m%s, %m%s, %m%s and %m%s\n")}},
     "txc004en/058.txt:2: error: %m stands at most once in a text (4 here)"},
    {"%3a not after %n", {{en711_file, en711("%3aDATA %s;")}}, "txc004en/711.txt:3: error: %3a stands only right after %n"},
    {"%U elsewhere", {{en711_file, en711("%3z%UNKNOWN.")}}, "txc004en/711.txt:3: error: %U stands only in the text"},
    {"percent before a quote outside group 169", {{en711_file, en711("Write %\" here.")}},
     "txc004en/711.txt:3: error: '%\"' begins no directive"},
    {"one percent before a quote in group 169",
     {{"catalogs/txc004en/169.txt", one("169", "1 The macro call %s is incomplete.\n2 Write %\" before.\n")}},
     "txc004en/169.txt:3: error: a percent sign before '\"' stands only in the one text of group 169 that writes it twice"},
    {"two texts of group 169 with percent signs before quotes",
     {{"catalogs/txc004en/169.txt", one("169", "1 A %\" and %\" b.\n2 Write %\" before and %\" after.\n")}},
     "txc004en/169.txt:3: error: only one text of group 169 writes a percent sign before '\"'", 2},

    // --- length, record keys, markers
    {"text of 1024 bytes", {{en711_file, en711(std::string(1023, 'a') + ".")}},
     "txc004en/711.txt:3: error: the text has 1024 bytes; no text reaches 1024"},
    {"image record marker", {{en711_file, en711("Found ZOR_Image_Information= here.")}},
     "txc004en/711.txt:3: error: the text holds \"ZOR_Image_Information=\""},
    {"hotfix slot key", {{en711_file, en711("ZOR_VERSION_HOTFIX_NUMBER= 3.")}},
     "txc004en/711.txt:3: error: the text holds \"ZOR_VERSION_HOTFIX_NUMBER=\""},
    {"description slot key", {{en711_file, en711("VERCON_IMAGE_DESCRIPTION= x.")}},
     "txc004en/711.txt:3: error: the text holds \"VERCON_IMAGE_DESCRIPTION=\""},
    {"label with two markers", {{"catalogs/txc073en/684.txt", one("684", "2 &Na&me:\n")}},
     "txc073en/684.txt:2: error: a label carries one mnemonic marker; this one has 2"},

    // --- shape
    {"number outside the group", {{"catalogs/txc073en/684.txt", one("684", "4 Extra\n")}},
     "txc073en/684.txt:2: error: group 684 holds no number 4 (its numbers: 1-3)"},
    {"group outside the catalog", {{"catalogs/txc163en/054.txt", one("54", "1 x\n")}},
     "txc163en/054.txt: error: txc163en holds no group 54"},
    {"empty entry where a text belongs", {{"catalogs/txc073en/684.txt", one("684", "1\n")}},
     "txc073en/684.txt:2: error: an empty entry where txc073en has a text: 684.1 needs one"},
    {"text at an empty entry", {{"catalogs/txc004fr/205.txt", one("205", "2 Rien.\n")}},
     "txc004fr/205.txt:2: error: 205.2 is an empty entry in txc004en: it takes no text"},
    {"translation of a group it does not hold", {{"catalogs/txc004fr/058.txt", one("58", "1 Suite.\n")}},
     "txc004fr/058.txt: error: txc004fr holds no group 58"},
    {"translation of a group that English lacks", {{"catalogs/txc004fr/999.txt", one("999", "1 Rien.\n")}},
     "txc004fr/999.txt: error: txc004en has no group 999, and a translation holds no group that English lacks"},
    {"translation of a number that English lacks", {{fr054, fr54(0, "") + "7 Plus.\n"}},
     "txc004fr/054.txt:8: error: group 54 of txc004en holds no number 7"},
    {"complete catalog lacking numbers",
     {{"catalogs/COMPLETE", "# complete\ntxc073en\n"}, {"catalogs/txc073en/684.txt", one("684", "1 File Shortcut\n")}},
     "txc073en/684.txt: error: group 684 lacks 2 of its 3 numbers: 2-3"},

    // --- translations against English
    {"directives differ", {{fr054, fr54(2, "Ev\\u00e9nement %d.")}},
     "txc004fr/054.txt:3: error: the directives differ from the English text"},
    {"directive added", {{fr054, fr54(6, "%3z%s %m (%d).")}}, "English has %3z %s, this text %3z %s %d"},
    {"%m dropped", {{fr054, fr54(6, "%3z(%s) : l'\\u00e9v\\u00e9nement renvoie.")}},
     "txc004fr/054.txt:7: error: the English text holds %m 1 time(s), this text 0"},
    {"opening directive moved", {{fr054, fr54(6, "%m(%s)%3z.")}},
     "txc004fr/054.txt:7: error: the English text opens with %3z; so does its translation", 3},
    {"opening directive added", {{fr054, fr54(1, "%1zLa liste est vide.")}},
     "txc004fr/054.txt:2: error: this text opens with %1z, but the English text opens with no opening directive", 2},
    {"marker dropped", {{fr054, fr54(4, "Suivant")}},
     "txc004fr/054.txt:5: error: the English label carries a mnemonic marker; its translation carries exactly one (0 here)"},
    {"marker in the Korean form in French", {{"catalogs/txc004fr/615.txt", one("615", "2 Nom (&N) :\n")}},
     "txc004fr/615.txt:2: error: a French label carries its marker before a letter of the label, not as \"(&N)\""},
    {"marker before a letter in Korean", {{"catalogs/txc004ko/615.txt", one("615", "2 &\\uC774\\uB984:\n")}},
     "txc004ko/615.txt:2: error: a Korean label carries its marker as \"(&N)\", with the English letter"},
    {"another letter in Traditional Chinese", {{"catalogs/txc004zt/615.txt", one("615", "2 \\u540D\\u7A31(&M):\n")}},
     "txc004zt/615.txt:2: error: a Traditional Chinese label keeps the English label's letter: \"(&N)\", not \"(&M)\""},
    {"marker in the middle of a Korean label", {{"catalogs/txc004ko/615.txt", one("615", "2 \\uC774(&N)\\uB984:\n")}},
     "txc004ko/615.txt:2: error: \"(&N)\" ends the label, or stands before a trailing"},
    {"marker where English has none", {{"catalogs/txc004fr/615.txt", one("615", "1 &Biblioth\\u00e8que\n")}},
     "txc004fr/615.txt:2: error: a mnemonic marker where the English text has none"},
    {"prompt marker changed", {{"catalogs/txc004fr/205.txt", one("205", "3 /Appuyez sur /Y pour annuler, /N pour continuer.\n")}},
     "txc004fr/205.txt:2: error: the English text is a prompt text opened by '\\'; so is its translation"},
    {"prompt choice dropped", {{fr054, fr54(5, "/Vider la liste ? /O Oui")}},
     "txc004fr/054.txt:6: error: the English prompt names 2 choices, this one 1"},

    // --- keyword lists
    {"keyword row without its comma", {{"catalogs/txc004en/131.txt", one("131", "1 RED R,GREEN G\n2 GRAY GREY A,\n3 #####3\n")}},
     "txc004en/131.txt:2: error: every row of a keyword list but the last ends with a comma"},
    {"last keyword row with a comma", {{"catalogs/txc004en/131.txt", one("131", "1 RED R,\n2 GRAY,\n3 #####3,\n")}},
     "txc004en/131.txt:4: error: the last row of a keyword list ends without a comma"},
    {"keyword list without a closing item", {{"catalogs/txc004en/131.txt", one("131", "1 RED R,\n2 GRAY,\n3 BLUE\n")}},
     "txc004en/131.txt:4: error: the last text of a keyword list ends with the closing item"},
    {"closing item before the end", {{"catalogs/txc004en/131.txt", one("131", "1 RED R,###,\n2 GRAY,\n3 ####\n")}},
     "txc004en/131.txt:2: error: the closing item '###' ends the list"},
    {"closing item of nine hashes", {{"catalogs/txc004en/131.txt", one("131", "1 RED R,\n2 GRAY,\n3 #########\n")}},
     "txc004en/131.txt:4: error: '#########' is neither a keyword nor a closing item", 2},
    {"aliases with two blanks", {{"catalogs/txc004en/131.txt", one("131", "1 RED  R,\n2 GRAY,\n3 ####\n")}},
     "txc004en/131.txt:2: error: an item of a keyword list is a keyword and its aliases, separated by single blanks"},
    {"empty item", {{"catalogs/txc004en/131.txt", one("131", "1 RED,,GREEN,\n2 GRAY,\n3 ####\n")}},
     "txc004en/131.txt:2: error: an empty item in a keyword list"},
    {"filler outside groups 276 and 277", {{"catalogs/txc004en/131.txt", one("131", "1 RED,#unused$,\n2 GRAY,\n3 ####\n")}},
     "txc004en/131.txt:2: error: '#unused$' is neither a keyword nor a closing item"},
    {"groups 276 and 277 out of step", {{"catalogs/txc004en/277.txt", one("277", "1 UN,DEUX,\n2 ####\n")}},
     "txc004en/277.txt: error: groups 276 and 277 run item for item, but 276 has 4 items and 277 has 3"},

    // --- table rows, 154, 756
    {"colour name of one character", {{"catalogs/txc004en/452.txt", one("452", "1 W            65535 65535 65535 White\n")}},
     "txc004en/452.txt:2: error: the colour name has two to eight characters"},
    {"colour name not filled to 13 columns", {{"catalogs/txc004en/452.txt", one("452", "1 WHITE 65535 65535 65535 White\n")}},
     "txc004en/452.txt:2: error: the colour name is blank-filled to 13 columns"},
    {"colour component beyond 65535", {{"catalogs/txc004en/452.txt", one("452", "1 WHITE        65536 65535 65535 White\n")}},
     "txc004en/452.txt:2: error: '65536 ' is not a five-digit component"},
    {"colour row without a display name", {{"catalogs/txc004en/452.txt", one("452", "1 WHITE        65535 65535 65535\n")}},
     "txc004en/452.txt:2: error: a display name follows the components"},
    {"type table without its number", {{"catalogs/txc004en/617.txt", one("617", "1 ten\n")}},
     "txc004en/617.txt:2: error: the first entry of group 617 is a decimal number"},
    {"type name not filled to nine columns", {{"catalogs/txc004en/064.txt", one("64", "2 ACCESS Access descriptors\n")}},
     "txc004en/064.txt:2: error: a type row begins with a type name of up to eight characters"},
    {"number row with a letter", {{"catalogs/txc004en/154.txt", one("154", "2  31 28 x\n")}},
     "txc004en/154.txt:2: error: a row of group 154 that begins with a blank holds decimal numbers and blanks only"},
    {"number row without its blank", {{"catalogs/txc004en/154.txt", one("154", "2 31 28 31\n")}},
     "txc004en/154.txt:2: error: a row of numbers in group 154 begins with a blank"},
    {"font error without its dash", {{"catalogs/txc004en/756.txt", one("756", "1 cannot open resource\n")}},
     "txc004en/756.txt:2: error: an error text of group 756 numbered below 256 begins with \"- \""},
    {"font module text without its ending", {{"catalogs/txc004en/756.txt", one("756", "256 Font base module %s\n")}},
     "txc004en/756.txt:2: error: a module text of group 756 names a module and ends in \"%s -\""},

    // --- prompts, icons, placeholders
    {"prompt without choices", {{en711_file, en711("/Clear the event list?")}},
     "txc004en/711.txt:3: error: a prompt text names its choices"},
    {"prompt with a loose marker", {{en711_file, en711("/Clear the list? /Y Yes / No")}},
     "txc004en/711.txt:3: error: in a prompt text opened by '/', every later '/' begins a choice"},
    {"view icon at a placeholder", {{"catalogs/txc004en/740.txt", one("740", "2 VIEWROOT ICON=5 NAME=%s\n")}},
     "txc004en/740.txt:2: error: ICON=5 names no icon: txc054en holds no icon 5"},
    {"view icon beyond 1024", {{"catalogs/txc004en/740.txt", one("740", "2 VIEWROOT ICON=2000 NAME=%s\n")}},
     "txc004en/740.txt:2: error: ICON=2000: the icons of txc054en are numbered 1 to 1024"},
    {"view icon that is no number", {{"catalogs/txc004en/740.txt", one("740", "2 ;VIEWROOT ICON=big NAME=%s\n")}},
     "txc004en/740.txt:2: error: ICON= takes an icon number or a directive"},
    {"icon name in capitals", {{"catalogs/txc054en/542.txt", one("542", "1 Folder\n")}},
     "txc054en/542.txt:2: error: an icon name has two to eight characters from the lower-case letters"},
    {"icon where the placeholder belongs", {{"catalogs/txc054en/542.txt", one("542", "5 keys\n")}},
     "txc054en/542.txt:2: error: this number holds the placeholder text \"########\""},
    {"placeholder where an icon belongs", {{"catalogs/txc054en/542.txt", one("542", "1 ########\n")}},
     "txc054en/542.txt:2: error: the placeholder text \"########\" stands only at numbers 5-6 of group 542"},
    {"unused range with another text", {{"catalogs/txc163en/823.txt", one("823", "551 not used\n")}},
     "txc163en/823.txt:2: error: this number holds the placeholder text \"this range of messages is not used\""},
    {"a catalog that is not one of the ten", {{"catalogs/txc999xx/catalog.txt", test::header("txc999xx")},
                                               {"catalogs/txc999xx/054.txt", one("54", "1 x\n")}},
     "txc999xx/catalog.txt: error: 'txc999xx' is not one of the catalogs: it has no line in the checker's rules table"},

    // --- warnings
    {"leading blank unlike English", {{fr054, fr54(1, " La liste est vide.")}},
     "txc004fr/054.txt:2: warning: the text begins with 1 blank, the English text with 0"},
    {"trailing blank unlike English", {{fr054, fr54(1, "La liste est vide.\\s")}},
     "txc004fr/054.txt:2: warning: the text ends with 1 blank, the English text with 0"},
    {"closing punctuation unlike English", {{fr054, fr54(1, "La liste est vide")}},
     "txc004fr/054.txt:2: warning: the text ends with no closing punctuation, the English text with a full stop"},
    {"word written twice", {{en054, en54("The the event list is empty.")}},
     "txc004en/054.txt:2: warning: the word 'the' is written twice in a row"},
    {"word with an apostrophe written twice", {{fr054, fr54(1, "La liste n'est n'est pas vide.")}},
     "txc004fr/054.txt:2: warning: the word 'n'est' is written twice in a row"},
    {"markup unlike the English template",
     {{"catalogs/txc004fr/740.txt", one("740", "1 <GetMetadata><Metadonnees>%s</Metadonnees><Flags>%d</Flags></GetMetadata>\n")}},
     "txc004fr/740.txt:2: warning: the markup differs from the English template: <Metadonnees> where English has <Metadata>"},
    {"markup where English has none", {{fr054, fr54(1, "<b>La liste est vide.</b>")}},
     "txc004fr/054.txt:2: warning: the text is markup, but the English text holds no markup"},
    {"one English text translated two ways",
     {{"catalogs/txc004en/205.txt",
       one("205", "1 The data set %s has no variables.\n2\n3 \\\\Press \\\\Y to cancel, \\\\N to continue.\n"
                  "4 The data set %s has no variables.\n")},
      {"catalogs/txc004fr/205.txt",
       one("205", "1 La table %s ne contient aucune variable.\n2\n3 \\\\Appuyez sur \\\\Y pour annuler, \\\\N pour continuer.\n"
                  "4 La table %s est sans variable.\n")}},
     "txc004fr/205.txt:5: warning: the English text \"The data set %s has no variables.\" is translated differently at"},
};
// clang-format on

void PrintTo(const Fault& f, std::ostream* os) {
    *os << f.what;
}

// Needs no state of its own: every row of faults becomes a separate test with its own tree, so one
// failing row neither stops nor disturbs the others.
class LintFault : public ::testing::TestWithParam<Fault> {};

// Puts the row's files over the clean tree, lints everything and checks two things: the expected
// message is there, and the total number of diagnostics is right. The message alone would not show
// that a rule has become too eager, and the count alone would not show which rule spoke.
TEST_P(LintFault, IsCaughtWithItsMessage) {
    const Fault& f = GetParam();
    Files files = base_tree();
    // Assignment covers both uses of the row's files: a path that exists is replaced, and a new
    // one, such as a group 999, is added.
    for (const auto& [path, content] : f.files) files[path] = content;
    CatalogTree tree(files);
    // Called without its namespace: the argument's type belongs to test, so the compiler looks for
    // the function there as well.
    const Diagnostics diags = lint_tree(tree);
    const std::string all = test::listing(diags);
    // Some messages deserve a closer look before they are changed. For "%3z%s %m (%d)." the list
    // of differing directives reads "%3z %s %d" and leaves out %m, which has a rule and a message
    // of its own. The row for groups 276 and 277 counts the closing item: "UN,DEUX," followed by
    // "####" makes 3 items. The length limit counts bytes: 1023 letters and a full stop make 1024,
    // which is already too long.
    EXPECT_NE(all.find(f.message), std::string::npos) << "expected: " << f.message << "\ngot:\n" << all;
    // The list holds errors and warnings alike. The cast avoids comparing a signed with an
    // unsigned number.
    EXPECT_EQ(static_cast<int>(diags.list().size()), f.reported) << all;
}

// Makes a test name from each description by putting an underscore for whatever is not a letter or
// digit. "flag #" becomes flag__ and "flag 0" becomes flag_0. GoogleTest requires these names to
// be unique, so a new row needs a description that still differs after this replacement.
INSTANTIATE_TEST_SUITE_P(All, LintFault, ::testing::ValuesIn(faults), [](const auto& info) {
    std::string name;
    // std::isalnum takes the value of an unsigned char; a negative char passed to it directly
    // would be undefined behaviour.
    for (const char* p = info.param.what; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

// The ground on which the fault tests stand: their counts assume that the unchanged tree gives 0
// diagnostics. When this test fails, look at it first, because each count in the table may then be
// off by the same amount.
TEST(Lint, CleanCatalogsPass) {
    CatalogTree tree(base_tree());
    const Diagnostics diags = lint_tree(tree);
    EXPECT_TRUE(diags.list().empty()) << test::listing(diags);
}

// Five problems in two files, with several on one line, show that a finding does not end the check
// of its text, its file or the run.
TEST(Lint, ReportsEveryProblemOfARunInLineOrder) {
    Files files = base_tree();
    files[en711_file] = en711("Wait\\u2026 50% done and %5d.");
    files["catalogs/txc073en/684.txt"] = one("684", "1 Caf\\u00e9\n4 Extra\n");
    CatalogTree tree(files);
    const Diagnostics diags = lint_tree(tree);
    // Three from group 711 and two from group 684. As an ASSERT it keeps the check of the order
    // from passing on a list that is too short to show anything.
    ASSERT_EQ(diags.errors(), 5) << test::listing(diags);
    const auto& list = diags.list();
    // Starts at 1 because each entry is compared with the one before it. Neighbours from different
    // files are passed over, since line numbers have a meaning within one file alone; the order of
    // the files themselves is left open.
    for (size_t i = 1; i < list.size(); ++i)
        if (list[i].file == list[i - 1].file) {
            EXPECT_LE(list[i - 1].line, list[i].line) << test::listing(diags);
        }
}

// Seeds one fault at each stage in the same run: a file that the reader rejects, a text that
// breaks a rule by itself, and a translation that fails against English. Lint has to report all
// three.
TEST(Lint, AFileThatCannotBeReadHidesNoProblemOfTheOthers) {
    Files files = base_tree();
    // A backslash before a blank is no escape that the reader knows, so this fails while the file
    // is being read, before any rule for texts applies.
    files[en054] = en54("A lone \\ backslash.");
    files[en711_file] = en711("%5d");
    // The English text 615.2 carries a mnemonic marker and this translation has dropped it. The
    // fault can be noticed only if the English catalog is still in use although its group 54
    // failed.
    files["catalogs/txc004fr/615.txt"] = one("615", "2 Nom :\n");
    CatalogTree tree(files);
    const std::string all = test::listing(lint_tree(tree));
    EXPECT_NE(all.find("txc004en/054.txt:2: error: column 10: unknown escape"), std::string::npos) << all;
    EXPECT_NE(all.find("txc004en/711.txt:3: error: '%5d' is not one of the directive forms"), std::string::npos) << all;
    // The English texts that read cleanly are still what translations are checked against.
    EXPECT_NE(all.find("txc004fr/615.txt:2: error: the English label carries a mnemonic marker"), std::string::npos)
        << all;
}

TEST(Lint, TranslationsAreCheckedWhileEnglishIsStillBeingWritten) {
    // Without the English text of a number, only the shape tells what the
    // translation may hold; the comparison of texts waits for English.
    Files files = base_tree();
    // French group 54 still has its six texts, and five of them now have no English text to be
    // compared with. That must not count as a number that English lacks: the shape of txc004en
    // still lists 2 to 6. The number 7 in the table of faults is refused because the shape does
    // not have it.
    files[en054] = "group 54\n1 The event list is empty.\n";
    CatalogTree tree(files);
    const Diagnostics diags = lint_tree(tree);
    // Neither an error nor a warning: the gaps in English group 54 are not reported either, as the
    // catalog is not declared complete.
    EXPECT_TRUE(diags.list().empty()) << test::listing(diags);
}

// The rule for ICON= needs two catalogs, the text in txc004en and the icons in txc054en. While the
// second is not there, the number cannot be judged and must pass.
TEST(Lint, IconsAreCheckedOnlyWhereTheIconCatalogHasItsGroup) {
    Files files = base_tree();
    // The group file and the catalog's header both go, so that the tree holds no trace of the icon
    // catalog and nothing can be said about a half-present one.
    files.erase("catalogs/txc054en/542.txt");
    files.erase("catalogs/txc054en/catalog.txt");
    // The same text is an error in the table of faults, where txc054en is present and has a
    // placeholder at number 5. The one difference here is the missing icon catalog, so the silence
    // is due to that and not to the text.
    files["catalogs/txc004en/740.txt"] = one("740", "2 VIEWROOT ICON=5 NAME=%s\n");
    CatalogTree tree(files);
    const Diagnostics diags = lint_tree(tree);
    EXPECT_TRUE(diags.list().empty()) << test::listing(diags);
}

}  // namespace
}  // namespace txc::cat
