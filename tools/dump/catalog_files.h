// A catalog in the model of tools/source as the files of a catalog source
// folder, and the way back: every use of the source reader by the dump
// tools is here.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "source/source.h"

namespace txc::dump {

// The files of a catalog source folder holding `catalog`: catalog.txt with
// its name, tag and stamps, and one group file (054.txt) per populated
// group with every message in number order, empty entries included. Paths
// are file names.
std::vector<SourceFile> source_files(const CatalogSource& catalog, const std::string& origin);

// Reads `files` back as the folder `folder` with the source reader, as the
// builder would read them; on any error returns nothing and sets `problems`
// to the reader's errors, one a line.
std::optional<CatalogSource> read_back(const std::string& folder, const std::vector<SourceFile>& files,
                                       std::string& problems);

// Reads a catalog source folder. On any error returns nothing and sets
// `problems` to every error the reader reported, one a line.
std::optional<CatalogSource> read_source_folder(const std::string& dir, std::string& problems);

// A catalog given as an image file or a source folder.
std::optional<CatalogSource> read_catalog_input(const std::string& path, std::string& problems);

}  // namespace txc::dump
