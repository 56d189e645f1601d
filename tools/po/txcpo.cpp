// txcpo: a translated core catalog as a PO file for translators, and back.
//
//   txcpo export CATALOG_DIR ENGLISH_DIR -o FILE.po
//   txcpo import [--data DIR] FILE.po CATALOG_DIR ENGLISH_DIR
//
// Export writes every group that the translation holds, entry by entry
// against the English core catalog. Import writes the PO file's groups back
// into their group files, all together, and only when the catalog checker
// passes them; otherwise it changes nothing and reports every problem as
// "FILE.po:LINE: error: ...". A failed or interrupted import leaves the
// catalog all old, or (killed while the files are put in place) a journal
// that the next run on the catalog completes. Both commands hold the lock
// on CATALOG_DIR, so two runs on one catalog take turns. The shapes are the
// SHAPE files of the catalogs beside CATALOG_DIR, or those that --data DIR
// holds, as for txccat. Exit status 1 on errors, 2 on wrong usage.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "po_catalog.h"
#include "source/atomic_file.h"
#include "workspace.h"

namespace fs = std::filesystem;
using namespace txc;

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: txcpo export CATALOG_DIR ENGLISH_DIR -o FILE.po\n"
                 "       txcpo import [--data DIR] FILE.po CATALOG_DIR ENGLISH_DIR\n");
    return 2;
}

int finish(const Diagnostics& diags, const std::string& what) {
    diags.print();
    if (diags.errors()) std::fprintf(stderr, "txcpo: %d error(s): %s\n", diags.errors(), what.c_str());
    return diags.errors() ? 1 : 0;
}

// The catalog folder, locked for the run: an import reads the group files,
// and writes them, while no other run does. What an interrupted import left
// is finished first, and its stale temporaries removed.
std::optional<FileLock> take_catalog(const fs::path& dir, Diagnostics& diags) {
    std::string problem;
    auto lock = FileLock::folder(dir, problem);
    if (lock) problem = finish_interrupted_writes(dir);
    if (!problem.empty()) {
        diags.error(dir.string(), 0, problem);
        return std::nullopt;
    }
    remove_stale_temporaries(dir);
    return lock;
}

int run_export(const std::vector<std::string>& args) {
    std::vector<std::string> dirs;
    std::string out;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-o" && i + 1 < args.size()) out = args[++i];
        else if (!args[i].empty() && args[i][0] != '-') dirs.push_back(args[i]);
        else return usage();
    }
    if (dirs.size() != 2 || out.empty()) return usage();
    Diagnostics diags;
    auto lock = take_catalog(dirs[0], diags);
    if (!lock) return finish(diags, "nothing exported");
    auto po = po::export_catalog(dirs[0], dirs[1], diags);
    if (po) {
        if (std::string problem = write_file_atomically(out, *po); !problem.empty()) diags.error(out, 0, problem);
    }
    return finish(diags, "nothing exported");
}

int run_import(const std::vector<std::string>& args) {
    std::vector<std::string> paths;
    fs::path data;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--data" && i + 1 < args.size()) data = args[++i];
        else if (!args[i].empty() && args[i][0] != '-') paths.push_back(args[i]);
        else return usage();
    }
    if (paths.size() != 3) return usage();
    const std::string& po_file = paths[0];
    const fs::path catalog_dir = paths[1], english_dir = paths[2];
    if (data.empty()) data = cat::catalogs_folder(catalog_dir);
    Diagnostics diags;
    auto lock = take_catalog(catalog_dir, diags);
    if (!lock) return finish(diags, "the catalog is unchanged");
    std::string content, problem;
    if (!txc::read_file(po_file, content, problem)) {
        diags.error(po_file, 0, "cannot read the PO file: " + problem);
        return finish(diags, "the catalog is unchanged");
    }
    auto files = po::plan_import(po_file, content, catalog_dir, english_dir, data, diags);
    if (!files) return finish(diags, "import refused, the catalog is unchanged");
    if (!po::write_group_files(*files, diags)) return finish(diags, "the import did not finish");
    int changed = 0;
    for (const po::GroupFile& f : *files) changed += f.changed;
    diags.print();
    std::fprintf(stderr, "txcpo: %zu group(s) imported, %d group file(s) written\n", files->size(), changed);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string command = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "export") return run_export(args);
    if (command == "import") return run_import(args);
    return usage();
}
