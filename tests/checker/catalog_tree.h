// A small tree of catalog sources and shape data in a temporary folder, for
// the checker's tests: catalogs/NAME/... and data/NAME.shape, written from a
// table of files. `base_tree()` is a set of clean catalogs that lint passes;
// a test replaces or adds a file to seed one fault.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "checker/figures.h"
#include "checker/rules.h"
#include "checker/workspace.h"
#include "common/diagnostics.h"

namespace txc::cat::test {

using Files = std::map<std::string, std::string>;  // path below the root -> content

// Gives the content of a clean catalog.txt. The tag is computed from the name, so the two agree
// for whatever name is passed; the stamps are the same for each catalog. The build time 1470764759
// is 17:45:59 UTC on the very day that build_date names, and the file time lies five seconds after
// it.
inline std::string header(const std::string& name) {
    // Room for "0x", eight hex digits and the NUL, 11 characters in all.
    char tag[16];
    std::snprintf(tag, sizeof tag, "0x%08X", static_cast<unsigned>(catalog_tag(name)));
    // clang-format off
    return "name \"" + name +
           "\"\n"
           "tag " + std::string(tag) + "\n"
           "build_date \"Aug  9 2016\"\n"
           "build_time 1470764759\n"
           "file_time 1470764764\n"
           "build_unit \"coremsg\"\n"
           "area_path \"/zor/wky/kel-v930m2\"\n";
    // clang-format on
}

// The French group 54 of the clean tree, which other tests edit.
inline constexpr const char* fr_054 =
    "group 54\n"
    "1 La liste des \\u00e9v\\u00e9nements est vide.\n"
    "2 Ev\\u00e9nement %d sur %d.\n"
    "3 %1zLa liste a \\u00e9t\\u00e9 vid\\u00e9e.%n%1zElle ne contient plus rien.\n"
    "4 &Suivant\n"
    "5 /Vider la liste ? /O Oui /N Non\n"
    "6 %3z(%s) : l'\\u00e9v\\u00e9nement %m renvoie \\u00e0 une fen\\u00eatre ferm\\u00e9e.\n";

// Clean catalogs, one of each kind, and their shapes.
inline Files base_tree() {
    Files f;
    // The folder name and the name inside catalog.txt come from the same string, so they cannot
    // drift apart here.
    for (const char* name : {"txc004en", "txc004fr", "txc004ko", "txc004zt", "txc054en", "txc073en", "txc163en"})
        f[std::string("catalogs/") + name + "/catalog.txt"] = header(name);

    // Numbers may have gaps: "58: 1-3 65" stands for the entries 1, 2, 3 and 65, just those that
    // 058.txt below holds. An entry added to or dropped from a text file needs the same change
    // here. The "empty" line names the entry of group 205 that has a number but no text.
    f["data/txc004en.shape"] =
        "catalog txc004en\n"
        "group 54: 1-6\ngroup 58: 1-3 65\ngroup 64: 1-3\ngroup 131: 1-3\ngroup 154: 1-3\ngroup 169: 1-2\n"
        "group 205: 1-4\ngroup 276: 1-2\ngroup 277: 1-2\ngroup 452: 1-2\ngroup 615: 1-3\ngroup 617: 1-2\n"
        "group 711: 1-2\ngroup 740: 1-3\ngroup 756: 1-2 256\n"
        "empty 205: 2\n";
    // A translation lists only group numbers; the entry numbers come from the English shape. Group
    // 205 therefore has its empty entry 2 in French too, without an "empty" line here.
    f["data/txc004fr.shape"] = "catalog txc004fr\nlike txc004en: 54 169 205 615 740\n";
    f["data/txc004ko.shape"] = "catalog txc004ko\nlike txc004en: 54 205 615\n";
    f["data/txc004zt.shape"] = "catalog txc004zt\nlike txc004en: 615\n";
    // A placeholder line gives the group, the filler text and the entries that hold it: 5 and 6 of
    // 542.txt are both "########".
    f["data/txc054en.shape"] = "catalog txc054en\ngroup 542: 1-6 2000\nplaceholder 542 \"########\": 5-6\n";
    f["data/txc073en.shape"] = "catalog txc073en\ngroup 684: 1-3\n";
    f["data/txc163en.shape"] =
        "catalog txc163en\ngroup 823: 1-3 551\nplaceholder 823 \"this range of messages is not used\": 551\n";

    f["catalogs/txc004en/054.txt"] =
        "group 54\n"
        "1 The event list is empty.\n"
        "2 Event %d of %d.\n"
        "3 %1zThe event list was cleared.%n%1zIt holds no event now.\n"
        "4 &Next Event\n"
        "5 /Clear the event list? /Y Yes /N No\n"
        "6 %3z%m(%s): the event refers to a closed window.\n";
    f["catalogs/txc004en/058.txt"] =
        "group 58\n"
        "1 The changes follow.%nbefore fix     after fix%n%s%37t%s\n"
        "2 %-2nLevels=   %i%n\n"
        "3 The first line.%n%7t%s%n%3aDATA %s;\n"
        "65 %3z%UNUSED.\n";
    // The text of entry 1 is itself a number, here 2, and two rows follow it; group 617 has 1 and
    // one row.
    f["catalogs/txc004en/064.txt"] = "group 64\n1 2\n2 ACCESS   Access descriptors\n3 DATA     Data sets\n";
    f["catalogs/txc004en/131.txt"] = "group 131\n1 RED R,GREEN G,\n2 GRAY GREY A,\n3 #####3\n";
    // Entry 3 mixes Cyrillic and accented Latin letters. The doubled backslashes put the escapes
    // themselves into the file, which stays plain ASCII.
    f["catalogs/txc004en/154.txt"] =
        "group 154\n1 January February March\n2  31 28 31\n3 \\u042f\\u043d\\u0432 F\\u00e9v\n";
    f["catalogs/txc004en/169.txt"] =
        "group 169\n1 The macro call %s is incomplete.\n2 Write %\" before and %\" after the value.\n";
    // The bare "2" is the empty entry that the shape declares. In entry 3, four backslashes in
    // this source are two in the file.
    f["catalogs/txc004en/205.txt"] =
        "group 205\n"
        "1 The data set %s has no variables.\n"
        "2\n"
        "3 \\\\Press \\\\Y to cancel, \\\\N to continue.\n"
        "4 OBSOLETE%3zThe viewer option %s is no longer used.\n";
    f["catalogs/txc004en/276.txt"] = "group 276\n1 ONE,TWO,\n2 #unused$,####\n";
    f["catalogs/txc004en/277.txt"] = "group 277\n1 UN,DEUX,\n2 TROIS,####\n";
    f["catalogs/txc004en/452.txt"] =
        "group 452\n1 WHITE        65535 65535 65535 White\n2 BLACK        00000 00000 00000 Black\n";
    f["catalogs/txc004en/615.txt"] = "group 615\n1 Select a Library\n2 &Name:\n3 &Browse...\n";
    f["catalogs/txc004en/617.txt"] = "group 617\n1 1\n2 CATALOG  Catalogs\n";
    f["catalogs/txc004en/711.txt"] = "group 711\n1 %m%s, %m%s, %m%s and %m%s\n2 The step ended.\n";
    f["catalogs/txc004en/740.txt"] =
        "group 740\n"
        "1 <GetMetadata><Metadata>%s</Metadata><Flags>%d</Flags></GetMetadata>\n"
        "2 VIEWROOT ICON=3 NAME=%s\n"
        "3 %t%s\n";
    f["catalogs/txc004en/756.txt"] =
        "group 756\n1 - cannot open resource\n2 - unknown file format\n256 Font base module %s -\n";

    // Entry 6 has the same directives as the English one but puts %s before %m, so the clean tree
    // includes a translation that reorders them.
    f["catalogs/txc004fr/054.txt"] = fr_054;
    f["catalogs/txc004fr/169.txt"] =
        "group 169\n1 L'appel de macro %s est incomplet.\n2 Ecrivez %\" avant et %\" apr\\u00e8s la valeur.\n";
    f["catalogs/txc004fr/205.txt"] =
        "group 205\n"
        "1 La table %s ne contient aucune variable.\n"
        "2\n"
        "3 \\\\Appuyez sur \\\\Y pour annuler, \\\\N pour continuer.\n"
        "4 OBSOLETE%3zL'option %s n'est plus utilis\\u00e9e.\n";
    f["catalogs/txc004fr/615.txt"] = "group 615\n1 Choisir une biblioth\\u00e8que\n2 N&om :\n3 &Parcourir...\n";
    // Markup and keywords rather than prose: the three texts equal the English ones character for
    // character.
    f["catalogs/txc004fr/740.txt"] =
        "group 740\n"
        "1 <GetMetadata><Metadata>%s</Metadata><Flags>%d</Flags></GetMetadata>\n"
        "2 VIEWROOT ICON=3 NAME=%s\n"
        "3 %t%s\n";
    // The access key follows the label in parentheses, as "(&N)", because the label has no Latin
    // letter to mark; French marks one inside the word, "N&om".
    f["catalogs/txc004ko/615.txt"] =
        "group 615\n1 \\uB77C\\uC774\\uBE0C\\uB7EC\\uB9AC \\uC120\\uD0DD\n2 \\uC774\\uB984(&N):\n"
        "3 \\uCC3E\\uC544\\uBCF4\\uAE30(&B)...\n";
    f["catalogs/txc004zt/615.txt"] =
        "group 615\n1 \\u9078\\u53D6\\u7A0B\\u5F0F\\u5EAB\n2 \\u540D\\u7A31(&N):\n3 \\u700F\\u89BD(&B)...\n";
    f["catalogs/txc054en/542.txt"] =
        "group 542\n1 folder\n2 file\n3 iconlg\n4 help\n5 ########\n6 ########\n2000 Graphs, Charts, and Diagrams\n";
    f["catalogs/txc073en/684.txt"] = "group 684\n1 File Shortcut\n2 &Name:\n3 %3zThe shortcut %s was assigned.\n";
    f["catalogs/txc163en/823.txt"] =
        "group 823\n"
        "1 Unspecified Metauser\n"
        "2 %zThe library %s is bound to metadata.%-2n     Library=  %s\n"
        "3 %1zThe permission %s was granted on %x.\n"
        "551 this range of messages is not used\n";
    return f;
}

// Owns one temporary folder for as long as the object lives. Paths taken from it lead nowhere once
// it is destroyed, so keep the tree in scope while they are in use, and pass it by reference as
// lint_tree does.
class CatalogTree {
public:
    explicit CatalogTree(const Files& files) {
        // A writable array, because mkdtemp replaces the six X in place. Each tree gets a new
        // folder of its own, so tests that run at the same time do not meet.
        char tmpl[] = "/tmp/txccat-test-XXXXXX";
        root_ = mkdtemp(tmpl);
        for (const auto& [path, content] : files) {
            // An ofstream creates no folders, so the parents come first; a folder that is already
            // there is no error.
            std::filesystem::create_directories((root_ / path).parent_path());
            // The unnamed stream closes at the end of the statement, so the file is complete
            // before anything reads it. Binary mode keeps the bytes as the table has them.
            std::ofstream(root_ / path, std::ios::binary) << content;
        }
    }
    ~CatalogTree() { std::filesystem::remove_all(root_); }
    std::filesystem::path catalogs() const { return root_ / "catalogs"; }
    // Exists on disk only if the table had a path below data/.
    std::filesystem::path data() const { return root_ / "data"; }
    std::filesystem::path catalog(const std::string& name) const { return catalogs() / name; }

private:
    std::filesystem::path root_;
};

// Lints every catalog of the tree, as `txccat lint` does.
inline Diagnostics lint_tree(const CatalogTree& tree) {
    Diagnostics diags;
    // One workspace serves all the folders, and it gets the data folder because the shapes lie
    // there, not beside the texts.
    Workspace ws(tree.data());
    // A folder that yields no catalog is passed over and the loop goes on, so one broken catalog
    // does not hide the findings of the others. Loading, context and lint all report into the same
    // diags.
    for (const auto& dir : catalog_folders(tree.catalogs()))
        if (const Catalog* cat = ws.catalog(dir, diags)) lint(*cat, ws.context(dir, *cat, diags), diags);
    return diags;
}

// One formatted diagnostic per line, each ended by a newline, in the order of the list; no
// diagnostics give an empty string.
inline std::string listing(const Diagnostics& diags) {
    std::string all;
    for (const Diagnostic& d : diags.list()) all += Diagnostics::format(d) + "\n";
    return all;
}

}  // namespace txc::cat::test
