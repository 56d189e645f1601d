// Where the checker finds things: the catalog folders, their shapes, the list of catalogs declared complete, and the catalogs that others
// are checked against (txc004en for the translations, txc054en for icons).
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "checker/fingerprints.h"
#include "checker/language.h"
#include "checker/model.h"
#include "checker/rules.h"
#include "checker/shape.h"

namespace txc::cat {

class Workspace {
public:
    explicit Workspace(std::filesystem::path data_dir) : data_dir_(std::move(data_dir)) {}

    // Reads a catalog folder, once. Its reader's diagnostics go to `diags`
    // on the first read. A source with errors gives the messages of its
    // group files that read cleanly; null when its header is bad.
    const Catalog* catalog(const std::filesystem::path& dir, Diagnostics& diags);
    // A catalog's shape from the data folder, once; null when it cannot be read.
    const Shape* shape(const std::string& name, Diagnostics& diags);
    // Whether `name` is listed in the COMPLETE file beside its folder.
    bool complete(const std::filesystem::path& dir, const std::string& name);
    // The host's language from LANGUAGE.md beside the folder, once; null without one.
    const Language* language(const std::filesystem::path& dir, Diagnostics& diags);
    // What `catalog` (read from `dir`) is checked against. A translation is
    // checked against the fingerprints in its folder, or `fingerprints` when
    // given (an import's, as they would be after it; the folder's are then
    // not read, so that they are never held twice).
    Context context(const std::filesystem::path& dir, const Catalog& catalog, Diagnostics& diags,
                    const Fingerprints* fingerprints = nullptr);

    const std::filesystem::path& data_dir() const { return data_dir_; }

private:
    // A catalog that others are checked against: its problems are not this
    // run's unless it is checked itself.
    const Catalog* reference(const std::filesystem::path& dir);
    const Catalog* catalog(const std::filesystem::path& dir, Diagnostics* diags);

    // Something read once, with the problems of its reading, which are
    // reported the first time that it is asked for as one's own.
    template <typename T>
    struct Read {
        std::unique_ptr<T> value;  // null: unreadable
        std::vector<Diagnostic> problems;
        bool reported = false;
    };
    template <typename T>
    static const T* report(Read<T>& read, Diagnostics* diags);
    const Shape* shape(const std::string& name, Diagnostics* diags);

    std::filesystem::path data_dir_;
    std::map<std::string, Read<Catalog>> catalogs_;  // by folder
    std::map<std::string, Read<Shape>> shapes_;
    std::map<std::string, Read<Fingerprints>> fingerprints_;    // by folder
    std::map<std::string, std::set<std::string>> complete_;     // by parent folder
    std::map<std::string, std::optional<Language>> languages_;  // by parent folder
};

// The folder of catalogs that holds `catalog_dir` ("catalogs" for
// "catalogs/txc004en/", "." for "txc004en"). Beside the catalog are the
// others that it is checked against, the COMPLETE list and LANGUAGE.md; the
// catalog's shape is in its own folder (shape.h), so this folder is also the
// one through which the tools find the shapes by default.
std::filesystem::path catalogs_folder(const std::filesystem::path& catalog_dir);

// Reads a COMPLETE file: one catalog name a line, "#" comments.
std::set<std::string> read_complete_list(const std::filesystem::path& file);

// The catalog folders under `root`, sorted.
std::vector<std::filesystem::path> catalog_folders(const std::filesystem::path& root);

}  // namespace txc::cat
