// The catalogs as export, import and refresh read them, the PO language
// of a translated core catalog, and the writing of the files that import
// and refresh make.
#include "po/catalogs.h"

#include <charconv>

#include "checker/rules.h"
#include "common/atomic_file.h"
#include "po/po_catalog.h"
#include "source/source.h"

namespace fs = std::filesystem;

namespace txc::po {

namespace detail {

using cat::Catalog;

std::string folder_name(const fs::path& dir) {
    return catalog_folder_name(dir);
}

std::string key(int group, int number) {
    return std::to_string(group) + "." + std::to_string(number);
}

// The whole stem must be one decimal number: "054.txt" gives 54, the leading zero not meaning
// octal. "54a.txt" stops the parse before the end, and "catalog.txt" or a number too large for int
// fails it, so each gives -1.
int group_of_file(const fs::path& file) {
    if (file.extension() != ".txt") return -1;
    const std::string stem = file.stem().string();
    int g = -1;
    auto [end, ec] = std::from_chars(stem.data(), stem.data() + stem.size(), g);
    return ec == std::errc() && end == stem.data() + stem.size() && !stem.empty() ? g : -1;
}

bool translated_catalog(const std::string& name, const std::string& header_file, Diagnostics& diags) {
    const cat::CatalogRules* rules = cat::rules_for(name);
    // A name without rules gives null and falls through to the same error as a catalog whose rules
    // are not those of a translation.
    if (rules && rules->translated) return true;
    diags.error(header_file, 0,
                "'" + name + "' is not a translated core catalog: PO files are for " + "the translations of " +
                    std::string(cat::english_core));
    return false;
}

bool english_read(const fs::path& dir, const Diagnostics& problems, const std::string* name,
                  const std::set<int>& groups, Diagnostics& diags) {
    for (const Diagnostic& d : problems.list()) {
        const int g = group_of_file(d.file);
        // With `groups` holding only 54, a problem in "055.txt" is dropped, while one in
        // "catalog.txt" has group -1 and is kept.
        if (g < 0 || groups.count(g)) diags.add(d);
    }
    // This test must come before the comparison below, which dereferences `name`.
    if (!name) {
        diags.error((dir / "catalog.txt").string(), 0, "cannot read the English core catalog");
        return false;
    }
    if (*name != cat::english_core) {
        diags.error((dir / "catalog.txt").string(), 0,
                    "'" + *name + "' is not the English core catalog " + std::string(cat::english_core));
        return false;
    }
    return true;
}

const Catalog* read_english(cat::Workspace& ws, const fs::path& dir, const std::set<int>& groups, Diagnostics& diags) {
    // Problems are collected apart from `diags`, so that english_read() can choose which of them
    // reach the caller.
    Diagnostics problems;
    const Catalog* english = ws.catalog(dir, problems);
    return english_read(dir, problems, english ? &english->name : nullptr, groups, diags) ? english : nullptr;
}

}  // namespace detail

// Empty for a name that has no rules.
std::string language(std::string_view name) {
    const cat::CatalogRules* rules = cat::rules_for(name);
    return rules ? rules->po_language : std::string();
}

// Having nothing changed counts as success, and no write is tried.
bool write_group_files(const std::vector<GroupFile>& files, Diagnostics& diags) {
    std::vector<std::pair<fs::path, std::string>> changed;
    for (const GroupFile& f : files)
        if (f.changed) changed.emplace_back(f.path, f.content);
    if (changed.empty()) return true;
    // The folder comes from the first changed file alone, so callers pass files of one folder.
    const fs::path dir = changed.front().first.parent_path();
    // A bare file name has an empty parent path, for which "." stands in.
    if (std::string problem = write_files_together(dir.empty() ? fs::path(".") : dir, changed); !problem.empty()) {
        diags.error(dir.string(), 0, problem);
        return false;
    }
    return true;
}

}  // namespace txc::po
