// txcdiff: the differences between two catalogs, each a built image or a
// catalog source folder.
//
//   txcdiff [--stat] A B
//
// Prints the header fields and the group bound that differ, then per group
// the numbers added (+), removed (-) and changed (< in A, > in B), texts
// escaped as in a group file; --stat prints the counts only.
// Exit status: 0 equal, 1 different, 2 a problem.
#include <cstdio>
#include <string>
#include <vector>

#include "dump/catalog_files.h"
#include "dump/diff.h"

int main(int argc, char** argv) {
    bool stat = false;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--stat") stat = true;
        else if (!a.empty() && a[0] != '-') paths.push_back(a);
        else paths.push_back({});
    }
    if (paths.size() != 2 || paths[0].empty() || paths[1].empty()) {
        std::fprintf(stderr, "usage: txcdiff [--stat] A B   (each an image or a catalog source folder)\n");
        return 2;
    }
    std::string problems_a, problems_b;
    auto a = txc::dump::read_catalog_input(paths[0], problems_a);
    auto b = txc::dump::read_catalog_input(paths[1], problems_b);
    if (!a || !b) {
        // Both sides' problems together.
        for (const std::string* p : {&problems_a, &problems_b})
            if (!p->empty()) std::fprintf(stderr, "%s\n", p->c_str());
        return 2;
    }
    const txc::dump::CatalogDiff diff = txc::dump::compare(*a, *b);
    if (diff.equal()) return 0;
    const std::string text = txc::dump::format_diff(diff, stat);
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "txcdiff: error: cannot write the output\n");
        return 2;
    }
    return 1;
}
