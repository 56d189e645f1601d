// txccat: the catalog checker.
//
//   txccat lint  [--data DIR] [CATALOG_DIR...]
//   txccat stats [--data DIR] [--expect FILE]... [CATALOG_DIR...]
//   txccat shape [--data DIR] [CATALOG_DIR...]
//   txccat review [--data DIR] [-o DIR] [CATALOG_DIR...]   (the review site, by default in review/)
//
// Without CATALOG_DIR, every folder under catalogs/ (of the current folder,
// else of the source tree). Each catalog's shape is the SHAPE in its folder,
// found through the folder of catalogs, as txcpo finds it; --data DIR takes
// the shapes from DIR instead (shape.h). Problems are reported as
// "file:line: error: ..." on standard error, all of a run together; the exit
// status is 1 when there are errors (or, for stats, figures that differ).
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "checker/expect.h"
#include "checker/figures.h"
#include "checker/report.h"
#include "checker/review/review.h"
#include "checker/rules.h"
#include "checker/workspace.h"

namespace fs = std::filesystem;
using namespace txc;
using namespace txc::cat;

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: txccat lint  [--data DIR] [CATALOG_DIR...]\n"
                 "       txccat stats [--data DIR] [--expect FILE]... [CATALOG_DIR...]\n"
                 "       txccat shape [--data DIR] [CATALOG_DIR...]\n"
                 "       txccat review [--data DIR] [-o DIR] [CATALOG_DIR...]\n");
    return 2;
}

struct Options {
    std::string command;
    fs::path data;
    fs::path out = "review";
    std::vector<fs::path> expect;
    std::vector<fs::path> catalogs;
};

bool parse(int argc, char** argv, Options& o) {
    if (argc < 2) return false;
    o.command = argv[1];
    if (o.command != "lint" && o.command != "stats" && o.command != "shape" && o.command != "review") return false;
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--data" && i + 1 < argc) o.data = argv[++i];
        else if (a == "--expect" && i + 1 < argc && o.command == "stats") o.expect.push_back(argv[++i]);
        else if (a == "-o" && i + 1 < argc && o.command == "review") o.out = argv[++i];
        else if (!a.empty() && a[0] != '-') o.catalogs.push_back(a);
        else return false;
    }
    std::error_code ec;
    fs::path root = fs::is_directory("catalogs", ec) ? fs::path("catalogs") : fs::path(TXCCAT_SOURCE_DIR) / "catalogs";
    if (o.catalogs.empty()) o.catalogs = catalog_folders(root);
    else root = catalogs_folder(o.catalogs.front());
    if (o.data.empty()) o.data = root;
    return true;
}

void summary(const Diagnostics& diags, size_t catalogs) {
    diags.print();
    const int warnings = static_cast<int>(diags.list().size()) - diags.errors();
    std::fprintf(stderr, "txccat: %d error(s) and %d warning(s) in %zu catalog(s)\n", diags.errors(), warnings,
                 catalogs);
}

int run_lint(const Options& o, Workspace& ws) {
    Diagnostics diags;
    for (const fs::path& dir : o.catalogs) {
        const Catalog* cat = ws.catalog(dir, diags);
        if (!cat) continue;
        lint(*cat, ws.context(dir, *cat, diags), diags);
    }
    summary(diags, o.catalogs.size());
    return diags.errors() ? 1 : 0;
}

int run_shape(const Options& o, Workspace& ws) {
    Diagnostics diags;
    for (const fs::path& dir : o.catalogs) {
        const Catalog* cat = ws.catalog(dir, diags);
        if (!cat) continue;
        if (const Shape* shape = ws.shape(cat->name, diags)) check_shape(*cat, *shape, true, diags);
    }
    summary(diags, o.catalogs.size());
    return diags.errors() ? 1 : 0;
}

int run_stats(const Options& o, Workspace& ws) {
    Diagnostics diags;
    std::vector<ExpectedFigures> expected;
    for (const fs::path& file : o.expect)
        if (auto e = read_expected(file, diags)) expected.push_back(std::move(*e));
    auto expected_for = [&](const std::string& name) -> const ExpectedFigures* {
        for (const ExpectedFigures& e : expected)
            if (e.catalog == name) return &e;
        return nullptr;
    };
    int differ = 0;
    std::vector<const Catalog*> read;
    std::vector<std::string> names;
    for (const fs::path& dir : o.catalogs) {
        const Catalog* cat = ws.catalog(dir, diags);
        if (!cat) continue;
        read.push_back(cat);
        names.push_back(cat->name);
        const Context ctx = ws.context(dir, *cat, diags);
        differ += print_figures(stdout, cat->name, compare(catalog_figures(*cat, ctx), expected_for(cat->name)));
        if (ctx.shape) print_gap(stdout, *ctx.shape, gap(*cat, *ctx.shape));
        std::fputc('\n', stdout);
    }
    const ExpectedFigures* all = expected_for("all");
    if (read.size() > 1 || all) {
        differ += print_figures(stdout, "all " + std::to_string(read.size()) + " catalogs",
                                compare(total_figures(read), all));
    }
    for (const ExpectedFigures& e : expected)
        if (e.catalog != "all" && std::find(names.begin(), names.end(), e.catalog) == names.end())
            diags.error(e.file, 0, "figures of " + e.catalog + " are expected, but that catalog is not checked");
    if (differ) std::fprintf(stderr, "txccat: %d figure(s) differ from the expected ones\n", differ);
    if (!diags.list().empty()) diags.print();
    return diags.errors() || differ ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) return usage();
    Workspace ws(o.data);
    if (o.command == "lint") return run_lint(o, ws);
    if (o.command == "shape") return run_shape(o, ws);
    if (o.command == "review") return review_command(o.catalogs, ws, o.out);
    return run_stats(o, ws);
}
