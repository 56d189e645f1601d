// txcbuild: turns one catalog source into the catalog data of one deliverable.
//
//   txcbuild CATALOG_DIR --out-dir DIR [--dump FILE] [--stamp-time SECONDS]
//
// Writes DIR/catalog_data.obj (entries, text pool, group tables) and
// DIR/catalog_config.h (name, tag, group bound, build stamps). A source with
// any error yields no output at all; every error is reported.
#include <cstdio>
#include <cstring>

#include "emit.h"
#include "source/atomic_file.h"

namespace fs = std::filesystem;

namespace {

int usage() {
    std::fprintf(stderr, "usage: txcbuild CATALOG_DIR --out-dir DIR [--dump FILE] [--stamp-time SECONDS]\n");
    return 2;
}

// Writes `content` unless the file holds it already, so that an unchanged
// catalog does not make the build compile its tables again.
bool update(const fs::path& path, const std::string& content) {
    std::string old;
    if (txc::read_file(path, old) && old == content) return true;
    std::string problem = txc::write_file_atomically(path, content);
    if (!problem.empty()) std::fprintf(stderr, "txcbuild: %s\n", problem.c_str());
    return problem.empty();
}

}  // namespace

int main(int argc, char** argv) {
    fs::path source_dir, out_dir, dump;
    long long stamp_time = -1;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--out-dir" && i + 1 < argc) out_dir = argv[++i];
        else if (a == "--dump" && i + 1 < argc) dump = argv[++i];
        else if (a == "--stamp-time" && i + 1 < argc) {
            char* end;
            stamp_time = std::strtoll(argv[++i], &end, 10);
            if (*end || stamp_time < 0 || stamp_time > 0xFFFFFFFALL) return usage();
        } else if (a[0] != '-' && source_dir.empty()) source_dir = a;
        else return usage();
    }
    if (source_dir.empty() || out_dir.empty()) return usage();

    txc::Diagnostics diags;
    auto source = txc::read_catalog(source_dir, diags);
    diags.print();
    if (!source) {
        std::fprintf(stderr, "txcbuild: %d error(s); no catalog built\n", diags.errors());
        return 1;
    }
    if (stamp_time >= 0) txc::override_stamps(source->stamps, static_cast<uint32_t>(stamp_time));

    txc::CatalogLayout layout = txc::lay_out(*source);
    std::error_code ec;
    fs::create_directories(out_dir, ec);
    bool ok = update(out_dir / "catalog_data.obj", txc::emit_tables(*source, layout)) &&
              update(out_dir / "catalog_config.h", txc::emit_config(*source, layout));
    if (ok && !dump.empty()) ok = update(dump, txc::emit_dump(*source, layout));
    return ok ? 0 : 1;
}
