// The stats report: a catalog's figures in a table, beside the expected ones
// where they are known, and what the catalog still lacks of its shape.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "checker/expect.h"
#include "checker/shape.h"

namespace txc::cat {

// Prints the table; returns the number of figures that differ.
int print_figures(std::FILE* out, const std::string& title, const std::vector<Comparison>& rows);

void print_gap(std::FILE* out, const Shape& shape, const Gap& gap);

}  // namespace txc::cat
