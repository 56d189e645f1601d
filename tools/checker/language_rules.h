// Lint of the host's language in the texts (see language.h).
#pragma once

#include "language.h"
#include "model.h"

namespace txc::cat {

void check_language(const Catalog& catalog, const Language& language, Diagnostics& diags);

}  // namespace txc::cat
