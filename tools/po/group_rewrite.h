// Internal to txcpocore: a group file as the import would write it, with
// the PO line of each of its messages.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "checker/model.h"
#include "po/import_entries.h"
#include "po/po_catalog.h"
#include "source/source.h"

namespace txc::po::detail {

// A group file to write, with the PO line of each of its message lines.
struct Planned {
    GroupFile file;
    std::vector<int> po_lines;  // by file line from 1: the PO line of its message, 0 for other lines
    int first_line = 0;         // the group's first PO entry
    // The PO line that a problem at `line` of the new file is reported at.
    int po_line(int line) const {
        const bool message = line >= 1 && static_cast<size_t>(line) <= po_lines.size() && po_lines[line - 1];
        return message ? po_lines[static_cast<size_t>(line) - 1] : first_line;
    }
};

// A group's texts by number, now and after the import: what planning it
// works out, needed until its fuzzy entries and fingerprints are settled.
struct GroupTexts {
    std::map<int, std::string> before, after;
};

// The group file as it would be after the import. A file there now that
// reads cleanly keeps every line but those of the texts that change and the
// translator comments that the PO file changes; new numbers go after the
// line of the number before them, with their comments. The header comment
// stays as it is: the PO file gives it only as an extracted comment, which
// is the export's, not the translator's. A file that does not read is
// written anew, in number order.
Planned plan_group(int g, const PoGroup& group, const std::filesystem::path& path, const SourceFile& header_file,
                   const std::string& folder, const cat::Catalog& english, GroupTexts& p);

}  // namespace txc::po::detail
