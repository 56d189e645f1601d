// Lint of the host's language in the texts (see language.h).
#pragma once

#include "checker/language.h"
#include "checker/model.h"

namespace txc::cat {

void check_language(const Catalog& catalog, const Language& language, Diagnostics& diags);

}  // namespace txc::cat
