// Internal to txcpocore: the catalogs as export, import and refresh read
// them: the translated catalog's rules, the English core catalog and the
// problems of reading it that are the run's, and the names of texts and
// group files.
#pragma once

#include <filesystem>
#include <set>
#include <string>

#include "checker/model.h"
#include "checker/workspace.h"
#include "common/diagnostics.h"

namespace txc::po::detail {

// The name of the catalog folder `dir`, under which its group files parse.
std::string folder_name(const std::filesystem::path& dir);

// A text's GROUP.NUMBER, as msgctxt names it ("54.3").
std::string key(int group, int number);

// The group that a catalog file holds, by its name ("054.txt"); -1 for
// catalog.txt and anything else.
int group_of_file(const std::filesystem::path& file);

// A translated core catalog's rules, or an error.
bool translated_catalog(const std::string& name, const std::string& header_file, Diagnostics& diags);

// The problems of reading the English core catalog that are this run's:
// those of one of `groups` (or of its header). An English group being
// written elsewhere does not stop the others. False, with the error, when
// the catalog does not read (`name` null) or is not the English core.
bool english_read(const std::filesystem::path& dir, const Diagnostics& problems, const std::string* name,
                  const std::set<int>& groups, Diagnostics& diags);

// The English core catalog, through the checker's workspace.
const cat::Catalog* read_english(cat::Workspace& ws, const std::filesystem::path& dir, const std::set<int>& groups,
                                 Diagnostics& diags);

}  // namespace txc::po::detail
