// The readers of one source file each, the header and a group file, that
// the catalog folder's reader calls. Internal to the source reader.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/diagnostics.h"
#include "source/source.h"

namespace txc::detail {

// Reads the header catalog.txt of the folder named `folder` into `src`,
// reporting every problem; the stamps are checked against each other only
// when all else read cleanly.
void read_header(const std::string& file, const std::string& folder, std::string_view content, CatalogSource& src,
                 Diagnostics& diags);

// Reads one group file into `out`; returns whether it read without error.
bool read_group(const std::string& file, int file_group, std::string_view content, std::vector<Message>& out,
                Diagnostics& diags);

}  // namespace txc::detail
