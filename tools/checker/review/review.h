// The review site: every catalog side by side, as static pages that open from
// the file system. An index of the catalogs with their figures, one page per
// group with a row per number and a column per catalog (English first), and a
// search index beside the pages that the pages' own script reads.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "checker/model.h"
#include "checker/rules.h"
#include "checker/workspace.h"
#include "common/diagnostics.h"

namespace txc::cat {

// One catalog of the site: the catalog, what it is checked against, and what
// lint says of it.
struct ReviewCatalog {
    const Catalog* catalog = nullptr;
    Context context;
    std::vector<Diagnostic> lint;
};

// Whether a translated text went stale: its English text changed after it
// was translated. Until the catalogs record that, a text counts as stale when
// a lint diagnostic at its line says so (see stale_diagnostic); a check given
// here marks more.
using StaleCheck = std::function<bool(const Catalog& translation, const Text& text, const Text& english)>;

// A diagnostic that tells of a stale translation.
bool stale_diagnostic(const Diagnostic& d);

// The files of the site, by path below its folder, in path order. Pages are
// deterministic: the same catalogs give the same bytes.
struct SiteFile {
    std::string path;
    std::string content;
};
std::vector<SiteFile> review_site(const std::vector<ReviewCatalog>& catalogs, const StaleCheck& stale = {});

// Writes the files into `out` as a whole: into a folder beside it first, then
// put in its place. An `out` that holds anything but an earlier site is left
// alone and reported. Returns false on an error (reported in `diags`).
bool write_site(const std::vector<SiteFile>& files, const std::filesystem::path& out, Diagnostics& diags);

// `txccat review`: lints the catalog folders and writes their site.
int review_command(const std::vector<std::filesystem::path>& dirs, Workspace& ws, const std::filesystem::path& out);

}  // namespace txc::cat
