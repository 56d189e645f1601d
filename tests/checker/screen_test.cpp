// Screens and prompts of the translations on small catalogs: a run of labels
// that mixes translated and English labels is warned about once, at its first
// line; labels that read the same in both languages, texts that are no labels
// and the borders of a run are told apart; the choice letters of translated
// prompts agree with their words; a text kept in English is no second wording
// of its English text.
#include <gtest/gtest.h>

#include <cctype>

#include "checker/screens.h"
#include "checker/text.h"
#include "tests/checker/catalog_tree.h"

namespace txc::cat {
namespace {

using test::base_tree;
using test::CatalogTree;
using test::Files;

struct Case {
    const char* what;
    Files files;                        // replaced or added in the clean tree
    std::vector<std::string> messages;  // each expected, with the file's end and the line
    int reported = 0;                   // how many diagnostics the run gives in all
};

const char* const en615 = "catalogs/txc004en/615.txt";
const char* const fr615 = "catalogs/txc004fr/615.txt";
const char* const ko615 = "catalogs/txc004ko/615.txt";
const char* const en_shape = "data/txc004en.shape";

// The English shape with group 615 at numbers 1-9, where `empty` lists its
// empty entries ("4" or "").
std::string shape_615(const std::string& empty = "") {
    std::string shape = base_tree().at(en_shape);
    shape.replace(shape.find("group 615: 1-3"), 14, "group 615: 1-9");
    if (!empty.empty()) shape += "empty 615: " + empty + "\n";
    return shape;
}

// The clean tree's dialog 615.1-3, which Korean and Chinese translate too,
// in English and in French.
const std::string en_head = "group 615\n1 Select a Library\n2 &Name:\n3 &Browse...\n";
const std::string fr_head = "group 615\n1 Choisir une biblioth\\u00e8que\n2 N&om :\n3 &Parcourir...\n";

// A dialog (1-5), a message (6) and a second screen (7-9).
const char* const en_dialog =
    "group 615\n1 Select a Library\n2 &Name:\n3 &Browse...\n4 Cancel\n5 Help\n6 The library %s was assigned.\n"
    "7 Details\n8 Refresh\n9 Close\n";

// The French group 615 with the texts of the dialog translated where `fr`
// says so, as a string of nine letters: t translated, e English, - not written.
std::string fr_dialog(const std::string& which) {
    const char* french[] = {"Choisir une biblioth\\u00e8que",
                            "N&om :",
                            "&Parcourir...",
                            "Annuler",
                            "Aide",
                            "La biblioth\\u00e8que %s a \\u00e9t\\u00e9 affect\\u00e9e.",
                            "D\\u00e9tails",
                            "Actualiser",
                            "Fermer"};
    const char* english[] = {"Select a Library", "&Name:",  "&Browse...",
                             "Cancel",           "Help",    "The library %s was assigned.",
                             "Details",          "Refresh", "Close"};
    std::string out = "group 615\n";
    for (int n = 1; n <= 9; ++n)
        if (which[n - 1] != '-')
            out += std::to_string(n) + " " + (which[n - 1] == 't' ? french : english)[n - 1] + "\n";
    return out;
}

// An English dialog whose fourth text is `fourth`, and its French translation
// that translates the first four texts and keeps the fifth in English: one
// mixed screen if `fourth` reads as a label, two whole ones if not.
Files fourth_text(const std::string& fourth, const std::string& french) {
    return {{en_shape, shape_615()},
            {en615, en_head + "4 " + fourth + "\n5 Help\n"},
            {fr615, fr_head + "4 " + french + "\n5 Help\n"}};
}
const std::string fourth_is_label = "txc004fr/615.txt:2: warning: the screen of 615.1-5 mixes languages: 1 of 5 labels";

// A dialog with labels that read the same in French: no letters, capitals,
// a word that French writes as English does.
const std::string alike = "4 OK\n5 %s:\n6 Options\n";
const std::string ko_alike =
    "group 615\n1 \\uB77C\\uC774\\uBE0C\\uB7EC\\uB9AC \\uC120\\uD0DD\n2 \\uC774\\uB984(&N):\n"
    "3 \\uCC3E\\uC544\\uBCF4\\uAE30(&B)...\n" +
    alike;

const char* const fr054 = "catalogs/txc004fr/054.txt";
const char* const fr205 = "catalogs/txc004fr/205.txt";
const char* const en205 = "catalogs/txc004en/205.txt";

// The French group 54 with its prompt 54.5 replaced.
std::string fr_prompt(const std::string& prompt) {
    std::string group = test::fr_054;
    const size_t at = group.find("5 /");
    group.replace(at, group.find('\n', at) - at, "5 " + prompt);
    return group;
}
// A German or Korean group 54 that holds the prompt 54.5 only (the clean
// tree has a Korean catalog, and no German one).
Files prompt_of(const std::string& name, const std::string& prompt) {
    Files files = {{"catalogs/" + name + "/054.txt", "group 54\n5 " + prompt + "\n"}};
    if (name == "txc004de") {
        files["catalogs/" + name + "/catalog.txt"] = test::header(name);
        files["data/" + name + ".shape"] = "catalog " + name + "\nlike txc004en: 54\n";
    }
    return files;
}
const char* const ko_prompt = "/\\uBE44\\uC6B8\\uAE4C\\uC694? ";  // "Clear it?"

const char* const en205_twice =
    "group 205\n1 The data set %s has no variables.\n2\n3 \\\\Press \\\\Y to cancel, \\\\N to continue.\n"
    "4 The data set %s has no variables.\n";
const char* const fr205_prompt = "\\\\Appuyez sur \\\\Y pour annuler, \\\\N pour continuer.";
std::string fr205_with(const std::string& first, const std::string& fourth, const std::string& prompt = fr205_prompt) {
    return "group 205\n1 " + first + "\n2\n3 " + prompt + "\n4 " + fourth + "\n";
}

// clang-format off
const Case cases[] = {
    // --- screens
    {"a screen wholly translated", {{en_shape, shape_615()}, {en615, en_dialog}, {fr615, fr_dialog("ttttttttt")}}, {}},
    {"a screen wholly English beside a translated one",
     {{en_shape, shape_615()}, {en615, en_dialog}, {fr615, fr_dialog("ttttttee" "e")}}, {}},
    {"a screen that mixes languages",
     {{en_shape, shape_615()}, {en615, en_dialog}, {fr615, fr_dialog("ttteetttt")}},
     {"txc004fr/615.txt:2: warning: the screen of 615.1-5 mixes languages: 2 of 5 labels are in English "
      "(first: 'Cancel')"},
     1},
    {"each mixed screen is warned about at its own first line",
     {{en_shape, shape_615()}, {en615, en_dialog}, {fr615, fr_dialog("etttttett")}},
     {"txc004fr/615.txt:2: warning: the screen of 615.1-5 mixes languages: 1 of 5 labels are in English "
      "(first: 'Select a Library')",
      "txc004fr/615.txt:8: warning: the screen of 615.7-9 mixes languages: 1 of 3 labels are in English "
      "(first: 'Details')"},
     2},
    {"a message kept in English belongs to no screen",
     {{en_shape, shape_615()}, {en615, en_dialog}, {fr615, fr_dialog("ttttte" "ttt")}}, {}},
    {"a message between two screens parts them",
     {{en_shape, shape_615()}, {en615, en_dialog}, {fr615, fr_dialog("ttttteeee")}}, {}},
    {"a label not written yet counts as neither",
     {{en_shape, shape_615()}, {en615, en_dialog}, {fr615, fr_dialog("ttt-e----")}},
     {"txc004fr/615.txt:2: warning: the screen of 615.1-5 mixes languages: 1 of 4 labels are in English "
      "(first: 'Help')"},
     1},
    {"an empty entry neither ends a screen nor belongs to it",
     {{en_shape, shape_615("4")}, {en615, en_head + "4\n5 Help\n"}, {fr615, fr_head + "4\n5 Help\n"}},
     {"txc004fr/615.txt:2: warning: the screen of 615.1-5 mixes languages: 1 of 4 labels are in English"},
     1},
    {"labels without letters, in capitals or alike in French read the same",
     {{en_shape, shape_615()}, {en615, en_head + alike}, {fr615, fr_head + alike}}, {}},
    {"a word alike in French is English on a Korean screen",
     {{en_shape, shape_615()}, {en615, en_head + alike}, {fr615, fr_head + alike}, {ko615, ko_alike}},
     {"txc004ko/615.txt:2: warning: the screen of 615.1-6 mixes languages: 1 of 4 labels are in English "
      "(first: 'Options')"},
     1},
    {"a word is alike only where all of the label's words are",
     {{en_shape, shape_615()}, {en615, en_head + "4 Options\n5 Input Options\n"},
      {fr615, fr_head + "4 Options\n5 Input Options\n"}},
     {"txc004fr/615.txt:2: warning: the screen of 615.1-5 mixes languages: 1 of 4 labels are in English "
      "(first: 'Input Options')"},
     1},
    // What reads as a label: the fourth text joins the two screens into one
    // mixed screen where it is a label, and parts them where it is not.
    {"a label with a value directive", fourth_text("Locked by %*s", "Verrouill\\u00e9 par %*s"), {fourth_is_label}, 1},
    {"a label ending in an ellipsis", fourth_text("&Browse...", "&Parcourir..."), {fourth_is_label}, 1},
    {"a field label with a colon", fourth_text("&Path:", "&Chemin :"), {fourth_is_label}, 1},
    {"a sentence is no label", fourth_text("The name is empty.", "Le nom est vide."), {}},
    {"two sentences are no label", fourth_text("Not found.  Try again", "Introuvable.  Essayez encore"), {}},
    {"a question is no label", fourth_text("Keep the name?", "Garder le nom ?"), {}},
    {"a text with an opening directive is no label", fourth_text("%1zNo library", "%1zAucune biblioth\\u00e8que"), {}},
    {"a text with a line break is no label", fourth_text("Name%nPath", "Nom%nChemin"), {}},
    {"a text with a tab position is no label", fourth_text("%t%s", "%t%s"), {}},
    {"markup is no label", fourth_text("<b>Name</b>", "<b>Nom</b>"), {}},
    {"a long text is no label",
     fourth_text("Keep a recovery copy of every data set while it is being edited",
                "Garder une copie de secours de chaque table pendant qu'on la modifie"),
     {}},

    // --- choice letters of prompts
    {"French letters of French words", {{fr054, fr_prompt("/Vider la liste ? /V Vider /A Annuler")}}, {}},
    {"a letter that is not the word's",
     {{fr054, fr_prompt("/Vider la liste ? /Y Oui /N Non")}},
     {"txc004fr/054.txt:6: error: the choice /Y names 'Oui': a choice's letter is the first letter of the word it "
      "names (/O Oui)"},
     1},
    {"a name of several words takes the letter of one of them",
     {{fr054, fr_prompt("/Vider la liste ? /O Oui /T Oui pour tout")}}, {}},
    {"two choices with one letter",
     {{fr054, fr_prompt("/Vider la liste ? /O Oui /O Ok")}},
     {"txc004fr/054.txt:6: error: two choices of the prompt share the letter O"},
     1},
    {"two choices with one letter in running text",
     {{fr205, fr205_with("La table %s ne contient aucune variable.", "OBSOLETE%3zL'option %s n'est plus utilis\\u00e9e.",
                         "\\\\Appuyez sur \\\\A pour annuler, \\\\A pour continuer.")}},
     {"txc004fr/205.txt:4: error: two choices of the prompt share the letter A"},
     1},
    {"German letters, accents aside", prompt_of("txc004de", "/Liste leeren? /J Ja /A \\u00c4ndern"), {}},
    {"German with the English letter",
     prompt_of("txc004de", "/Liste leeren? /Y Ja /N Nein"),
     {"txc004de/054.txt:2: error: the choice /Y names 'Ja': a choice's letter is the first letter of the word it "
      "names (/J Ja)"},
     1},
    {"Korean keeps the English letters",
     prompt_of("txc004ko", std::string(ko_prompt) + "/Y \\uC608 /N \\uC544\\uB2C8\\uC694"), {}},
    {"Korean with letters of its own",
     prompt_of("txc004ko", std::string(ko_prompt) + "/O \\uC608 /N \\uC544\\uB2C8\\uC694"),
     {"txc004ko/054.txt:2: error: a Korean prompt keeps the English choice letters: /Y /N, not /O /N"},
     1},
    {"a prompt kept in English keeps its letters",
     {{fr054, fr_prompt("/Clear the event list? /Y Yes /N No")}}, {}},
    {"English letters of English words",
     {{"catalogs/txc004en/711.txt", "group 711\n1 %m%s, %m%s, %m%s and %m%s\n2 /Restart now? /Y Yes /L Later\n"}}, {}},
    {"an English choice whose letter is another word's",
     {{"catalogs/txc004en/711.txt", "group 711\n1 %m%s, %m%s, %m%s and %m%s\n2 /Restart now? /Y Yes /N Later\n"}},
     {"txc004en/711.txt:3: error: the choice /N names 'Later': a choice's letter is the first letter of the word it names"},
     1},

    // --- one English text, one translation
    {"a text kept in English is no second translation",
     {{en205, en205_twice},
      {fr205, fr205_with("La table %s ne contient aucune variable.", "The data set %s has no variables.")}},
     {}},
    {"a text kept in English is no first translation",
     {{en205, en205_twice},
      {fr205, fr205_with("The data set %s has no variables.", "La table %s ne contient aucune variable.")}},
     {}},
};
// clang-format on

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.what;
}

class ScreenCase : public ::testing::TestWithParam<Case> {};

TEST_P(ScreenCase, GivesItsDiagnostics) {
    const Case& c = GetParam();
    Files files = base_tree();
    for (const auto& [path, content] : c.files) files[path] = content;
    CatalogTree tree(files);
    const Diagnostics diags = lint_tree(tree);
    const std::string all = test::listing(diags);
    for (const std::string& m : c.messages)
        EXPECT_NE(all.find(m), std::string::npos) << "expected: " << m << "\ngot:\n" << all;
    EXPECT_EQ(static_cast<int>(diags.list().size()), c.reported) << all;
}

INSTANTIATE_TEST_SUITE_P(All, ScreenCase, ::testing::ValuesIn(cases), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.what; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

// The Latin letters that choices are compared by: ASCII's and the accented
// ones of the Latin-script catalogs, without case and accents.
TEST(Screens, LatinLettersLoseTheirCaseAndAccents) {
    struct Letter {
        char32_t c;
        char base;
        bool capital;
    };
    const Letter letters[] = {{U'a', 'a', false},     {U'Q', 'q', true},       {U'\u00e9', 'e', false},
                              {U'\u00c4', 'a', true}, {U'\u0142', 'l', false}, {U'\u017b', 'z', true},
                              {U'\u015a', 's', true}, {U'\u00df', 's', false}};
    for (const Letter& l : letters) {
        bool capital = !l.capital;
        EXPECT_EQ(latin_base(l.c, &capital), l.base) << static_cast<unsigned>(l.c);
        EXPECT_EQ(capital, l.capital) << static_cast<unsigned>(l.c);
    }
    for (char32_t other : {U'1', U'%', U'\uC608', U'\u540D'}) EXPECT_EQ(latin_base(other), 0);
}

// The choices of prompts as the letter checks read them: named by a letter
// and a word, or in running text.
TEST(Screens, PromptChoicesAreNamedByAWordOrInRunningText) {
    const auto list = prompt_choice_list("/Replace it? /Y Yes /A Yes to All  /n no", '/');
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].letter, 'Y');
    EXPECT_EQ(list[0].name, "Yes");
    EXPECT_EQ(list[1].name, "Yes to All");
    EXPECT_EQ(list[2].name, "");  // a small letter begins running text
    const auto running = prompt_choice_list("\\Press \\K to keep, \\R, to reload.", '\\');
    ASSERT_EQ(running.size(), 2u);
    EXPECT_EQ(running[0].name, "");
    EXPECT_EQ(running[1].name, "");
}

}  // namespace
}  // namespace txc::cat
