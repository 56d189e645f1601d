/*
 * Loads catalogs, shapes, fingerprints, COMPLETE lists and languages on first demand and keeps
 * them in the maps of Workspace, so that later calls with the same key read nothing. context()
 * draws on the other lookups to gather what one catalog is checked against. Catalogs, shapes and
 * fingerprints are stored with the problems of their reading, which report() hands out; those of a
 * LANGUAGE.md go straight to the caller that first causes it to be read. The pointers handed out
 * stay valid while the Workspace lives, as its maps lose no entry.
 */
#include "checker/workspace.h"

#include <algorithm>
#include <sstream>

#include "common/atomic_file.h"

namespace fs = std::filesystem;

namespace txc::cat {

namespace {

// Different spellings of one folder must share a cache entry: "catalogs/x/../a" and "catalogs/a"
// give one key. If the path cannot be resolved, its normalised text serves.
std::string key_of(const fs::path& dir) {
    std::error_code ec;
    fs::path p = fs::weakly_canonical(dir, ec);
    return (ec ? dir : p).lexically_normal().string();
}

}  // namespace

fs::path catalogs_folder(const fs::path& catalog_dir) {
    fs::path d = catalog_dir.lexically_normal();
    // A trailing slash survives normalisation as an empty last part; without this step the parent
    // would be the catalog folder itself.
    if (d.filename().empty()) d = d.parent_path();  // "catalogs/txc004en/"
    return d.parent_path().empty() ? fs::path(".") : d.parent_path();
}

// A null `diags` leaves `reported` unset, so a catalog first loaded through reference() still
// gives its problems when it is later checked itself.
template <typename T>
const T* Workspace::report(Read<T>& read, Diagnostics* diags) {
    if (diags && !read.reported) {
        for (const Diagnostic& d : read.problems) diags->add(d);
        read.reported = true;
    }
    return read.value.get();
}

const Catalog* Workspace::catalog(const fs::path& dir, Diagnostics* diags) {
    const std::string key = key_of(dir);
    // The entry is made before the reading, so a failed read is remembered as a null value and not
    // tried again.
    auto [it, fresh] = catalogs_.try_emplace(key);
    if (fresh) {
        Diagnostics problems;
        SourceRead read = read_catalog(dir, problems);
        it->second.problems = problems.list();
        if (read.header_clean) it->second.value = analyse(std::move(read.source));
    }
    return report(it->second, diags);
}

const Catalog* Workspace::catalog(const fs::path& dir, Diagnostics& diags) {
    return catalog(dir, &diags);
}

const Catalog* Workspace::reference(const fs::path& dir) {
    std::error_code ec;
    // Tested first, so that an absent folder gives null without leaving an entry or problems in
    // catalogs_.
    if (!fs::is_directory(dir, ec)) return nullptr;
    return catalog(dir, nullptr);
}

const Shape* Workspace::shape(const std::string& name, Diagnostics* diags) {
    auto [it, fresh] = shapes_.try_emplace(name);
    if (fresh) {
        Diagnostics problems;
        auto shape = read_shape(data_dir_, name, problems);
        it->second.problems = problems.list();
        if (shape) it->second.value = std::make_unique<Shape>(std::move(*shape));
    }
    return report(it->second, diags);
}

const Shape* Workspace::shape(const std::string& name, Diagnostics& diags) {
    return shape(name, &diags);
}

std::set<std::string> read_complete_list(const fs::path& file) {
    std::set<std::string> names;
    std::string content;
    if (!read_file(file, content)) return names;
    std::istringstream in(content);
    std::string line;
    while (std::getline(in, line)) {
        // A line of spaces is emptied here. For one holding only "\r", the next search finds
        // nothing and npos + 1 wraps to 0, which erases the line.
        line.erase(0, line.find_first_not_of(' '));
        line.erase(line.find_last_not_of(" \r") + 1);
        if (!line.empty() && line[0] != '#') names.insert(line);
    }
    return names;
}

bool Workspace::complete(const fs::path& dir, const std::string& name) {
    const fs::path parent = catalogs_folder(dir);
    auto it = complete_.find(parent.string());
    if (it == complete_.end()) it = complete_.emplace(parent.string(), read_complete_list(parent / "COMPLETE")).first;
    return it->second.count(name) != 0;
}

const Language* Workspace::language(const fs::path& dir, Diagnostics& diags) {
    const fs::path parent = catalogs_folder(dir);
    auto it = languages_.find(parent.string());
    if (it == languages_.end())
        it = languages_.emplace(parent.string(), read_language(parent / "LANGUAGE.md", diags)).first;
    // An empty optional is cached too, so a missing language is looked for once per parent folder.
    return it->second ? &*it->second : nullptr;
}

Context Workspace::context(const fs::path& dir, const Catalog& cat, Diagnostics& diags,
                           const Fingerprints* fingerprints) {
    Context ctx;
    if (!cat.rules) return ctx;  // not one of the catalogs: lint says so, and checks nothing more
    ctx.shape = shape(cat.name, diags);
    ctx.complete = complete(dir, cat.name);
    ctx.language = language(dir, diags);
    const fs::path parent = catalogs_folder(dir);
    if (cat.translated()) {
        ctx.english = reference(parent / std::string(english_core));
        if (fingerprints) {
            ctx.fingerprints = fingerprints;
        } else {
            auto [it, fresh] = fingerprints_.try_emplace(key_of(dir));
            if (fresh) {
                Diagnostics problems;
                it->second.value = std::make_unique<Fingerprints>(read_fingerprints(dir, problems));
                it->second.problems = problems.list();
            }
            ctx.fingerprints = report(it->second, &diags);
        }
    }
    ctx.icons = reference(parent / std::string(icon_catalog));
    // Null `diags` keeps the problems of this shape back until it is asked for as the checked
    // catalog's own.
    if (ctx.icons) ctx.icon_shape = shape(std::string(icon_catalog), nullptr);
    return ctx;
}

std::vector<fs::path> catalog_folders(const fs::path& root) {
    std::vector<fs::path> dirs;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(root, ec))
        if (entry.is_directory()) dirs.push_back(entry.path());
    // The directory iterator gives no fixed order; sorting makes runs repeatable.
    std::sort(dirs.begin(), dirs.end());
    return dirs;
}

}  // namespace txc::cat
