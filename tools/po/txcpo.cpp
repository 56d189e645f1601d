// txcpo: a translated core catalog as a PO file for translators, and back.
//
//   txcpo export CATALOG_DIR ENGLISH_DIR -o FILE.po
//   txcpo import [--data DIR] FILE.po CATALOG_DIR ENGLISH_DIR
//   txcpo template ENGLISH_DIR -o FILE.pot
//   txcpo refresh CATALOG_DIR ENGLISH_DIR
//
// Export writes every group that the translation holds, entry by entry
// against the English core catalog. Import writes the PO file's groups back
// into their group files, all together, and only when the catalog checker
// passes them; otherwise it changes nothing and reports every problem as
// "FILE.po:LINE: error: ...". A failed or interrupted import leaves the
// catalog all old, or (killed while the files are put in place) a journal
// that the next run on the catalog completes. Both commands hold the lock
// on CATALOG_DIR, so two runs on one catalog take turns. The shapes are
// the SHAPE files of the catalogs beside CATALOG_DIR, or those that --data
// DIR holds, as for txccat. Template writes the PO template of the English
// core catalog, every msgstr empty. Import and refresh keep the catalog's
// english.fingerprints, the English text that each translated text was made
// from: import records it for each entry that it takes without the fuzzy
// flag; refresh records it for every translated text, after an English change
// that needs no new translation, and says how many it touched. Exit status 1
// on errors, 2 on wrong usage.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "checker/workspace.h"
#include "common/atomic_file.h"
#include "po/po_catalog.h"

namespace fs = std::filesystem;
using namespace txc;

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: txcpo export CATALOG_DIR ENGLISH_DIR -o FILE.po\n"
                 "       txcpo import [--data DIR] FILE.po CATALOG_DIR ENGLISH_DIR\n"
                 "       txcpo template ENGLISH_DIR -o FILE.pot\n"
                 "       txcpo refresh CATALOG_DIR ENGLISH_DIR\n");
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

// The folders and the -o file of an export or a template; false on anything else.
bool folders_and_output(const std::vector<std::string>& args, std::vector<std::string>& dirs, std::string& out) {
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-o" && i + 1 < args.size()) out = args[++i];
        else if (!args[i].empty() && args[i][0] != '-') dirs.push_back(args[i]);
        else return false;
    }
    return true;
}

int run_export(const std::vector<std::string>& args) {
    std::vector<std::string> dirs;
    std::string out;
    if (!folders_and_output(args, dirs, out)) return usage();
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
    auto files = po::plan_import(po_file, std::move(content), catalog_dir, english_dir, data, diags);
    if (!files) return finish(diags, "import refused, the catalog is unchanged");
    if (!po::write_group_files(*files, diags)) return finish(diags, "the import did not finish");
    int groups = 0, changed = 0;
    bool fingerprints = false;
    for (const po::GroupFile& f : *files) {
        if (f.fingerprints) {
            fingerprints = f.changed;
            continue;
        }
        ++groups;
        changed += f.changed;
    }
    diags.print();
    std::fprintf(stderr, "txcpo: %d group(s) imported, %d group file(s) written%s\n", groups, changed,
                 fingerprints ? ", fingerprints updated" : "");
    return 0;
}

int run_template(const std::vector<std::string>& args) {
    std::vector<std::string> dirs;
    std::string out;
    if (!folders_and_output(args, dirs, out)) return usage();
    if (dirs.size() != 1 || out.empty()) return usage();
    Diagnostics diags;
    if (auto pot = po::export_template(dirs[0], diags)) {
        if (std::string problem = write_file_atomically(out, *pot); !problem.empty()) diags.error(out, 0, problem);
    }
    return finish(diags, "no template written");
}

int run_refresh(const std::vector<std::string>& args) {
    if (args.size() != 2 || args[0].empty() || args[0][0] == '-' || args[1].empty() || args[1][0] == '-')
        return usage();
    Diagnostics diags;
    auto lock = take_catalog(args[0], diags);
    if (!lock) return finish(diags, "the fingerprints are unchanged");
    auto r = po::refresh_fingerprints(args[0], args[1], diags);
    if (!r) return finish(diags, "the fingerprints are unchanged");
    if (!po::write_group_files(r->files, diags)) return finish(diags, "the catalog is unchanged");
    diags.print();
    std::fprintf(stderr,
                 "txcpo: %d fingerprint(s) touched (%d recorded, %d stale brought up to date, %d kept-in-English "
                 "copies given the English text of now, %d removed); %d translated text(s)\n",
                 r->touched(), r->recorded, r->updated, r->copies, r->removed, r->translated);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string command = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "export") return run_export(args);
    if (command == "import") return run_import(args);
    if (command == "template") return run_template(args);
    if (command == "refresh") return run_refresh(args);
    return usage();
}
