// txcbuild: turns one catalog source into the catalog data of one deliverable.
//
//   txcbuild CATALOG_DIR --out-dir DIR [--dump FILE] [--stamp-time SECONDS]
//
// Writes DIR/catalog_data.obj (entries, text pool, group tables) and
// DIR/catalog_config.h (name, tag, group bound, build stamps), and then, last,
// DIR/txcbuild.manifest, which names each output with its size and hash. A
// source with any error yields no output at all; every error is reported.
//
// The outputs of one run are one set: the manifest is removed before any
// output changes and written once they are all in place, so a run that is
// interrupted leaves no manifest, and the build rule, whose first output is
// the manifest, runs txcbuild again. The run holds the lock on DIR, so two
// runs into one folder take turns.
#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "builder/emit.h"
#include "common/atomic_file.h"
#include "source/stamp_time.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* manifest_name = "txcbuild.manifest";

int usage() {
    std::fprintf(stderr, "usage: txcbuild CATALOG_DIR --out-dir DIR [--dump FILE] [--stamp-time SECONDS]\n");
    return 2;
}

struct Output {
    fs::path path;
    std::string content;
};

uint32_t fnv1a(std::string_view bytes) {
    uint32_t h = 2166136261u;
    for (unsigned char c : bytes) h = (h ^ c) * 16777619u;
    return h;
}

// Each output by its path below DIR (as given when it lies elsewhere), so
// that the same sources give the same manifest wherever it is built.
std::string manifest(const std::string& name, const fs::path& out_dir, const std::vector<Output>& outputs) {
    std::string out = "# The outputs of txcbuild for " + name + ": size, FNV-1a hash, file. Written last.\n";
    for (const Output& o : outputs) {
        char line[64];
        std::snprintf(line, sizeof line, "%zu %08x ", o.content.size(), fnv1a(o.content));
        const fs::path below = o.path.lexically_relative(out_dir);
        const bool inside = !below.empty() && *below.begin() != "..";
        out += line + (inside ? below : o.path).string() + "\n";
    }
    return out;
}

// Puts every output in place that does not hold its content already (so
// that an unchanged catalog does not make the build compile its tables
// again), and then the manifest. Each file is staged first: a failure to
// write any of them changes none.
bool write_outputs(const fs::path& out_dir, const std::string& name, const std::vector<Output>& outputs) {
    const fs::path manifest_path = out_dir / manifest_name;
    if (unlink(manifest_path.c_str()) != 0 && errno != ENOENT) {
        std::fprintf(stderr, "txcbuild: cannot remove %s: %s\n", manifest_path.c_str(), std::strerror(errno));
        return false;
    }
    std::string problem = txc::sync_folder(out_dir);
    std::vector<txc::StagedFile> staged;
    for (const Output& o : outputs) {
        if (!problem.empty()) break;
        std::string old;
        if (txc::read_file(o.path, old) && old == o.content) continue;
        if (auto f = txc::StagedFile::stage(o.path, o.content, problem)) staged.push_back(std::move(*f));
    }
    for (txc::StagedFile& f : staged)
        if (problem.empty()) problem = f.commit();
    if (problem.empty()) problem = txc::sync_folder(out_dir);
    if (problem.empty()) problem = txc::write_file_atomically(manifest_path, manifest(name, out_dir, outputs));
    if (!problem.empty()) std::fprintf(stderr, "txcbuild: %s\n", problem.c_str());
    return problem.empty();
}

}  // namespace

int main(int argc, char** argv) {
    fs::path source_dir, out_dir, dump;
    std::optional<uint32_t> stamp_time;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--out-dir" && i + 1 < argc) out_dir = argv[++i];
        else if (a == "--dump" && i + 1 < argc) dump = argv[++i];
        else if (a == "--stamp-time" && i + 1 < argc) {
            stamp_time = txc::parse_stamp_time(argv[++i]);
            if (!stamp_time) {
                std::fprintf(stderr, "txcbuild: --stamp-time \"%s\" is not a build time: %s\n", argv[i],
                             txc::stamp_time_rule().c_str());
                return 2;
            }
        } else if (!a.empty() && a[0] != '-' && source_dir.empty()) source_dir = a;
        else return usage();
    }
    if (source_dir.empty() || out_dir.empty()) return usage();

    txc::Diagnostics diags;
    txc::SourceRead read = txc::read_catalog(source_dir, diags);
    diags.print();
    if (!read.clean()) {
        std::fprintf(stderr, "txcbuild: %d error(s); no catalog built\n", read.errors);
        return 1;
    }
    auto source = &read.source;
    if (stamp_time) txc::override_stamps(source->stamps, *stamp_time);

    txc::CatalogLayout layout = txc::lay_out(*source);
    // The layout holds every text it needs; the messages as read are done
    // with. Give their memory back before the outputs are made, so that a
    // large source costs its tables and not the tables on top of the source.
    source->messages = {};
    malloc_trim(0);
    std::vector<Output> outputs = {
        {out_dir / "catalog_data.obj", txc::emit_tables(*source, layout)},
        {out_dir / "catalog_config.h", txc::emit_config(*source, layout)},
    };
    if (!dump.empty()) outputs.push_back({dump, txc::emit_dump(*source, layout)});

    std::error_code ec;
    fs::create_directories(out_dir, ec);
    std::string problem;
    auto lock = txc::FileLock::folder(out_dir, problem);
    if (!lock) {
        std::fprintf(stderr, "txcbuild: %s\n", problem.c_str());
        return 1;
    }
    txc::remove_stale_temporaries(out_dir);
    return write_outputs(out_dir, source->name, outputs) ? 0 : 1;
}
