// The builder's outputs: the tables as the i386 COFF object that the image
// build links as it is, and, as text, the per-deliverable constants as a
// header and a plain dump of the messages for the tests that check a built
// image.
#pragma once

#include <string>

#include "builder/layout.h"

namespace txc {

std::string emit_tables(const CatalogSource& source, const CatalogLayout& layout);
std::string emit_config(const CatalogSource& source, const CatalogLayout& layout);
std::string emit_dump(const CatalogSource& source, const CatalogLayout& layout);

}  // namespace txc
