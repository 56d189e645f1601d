// The figures of a catalog, computed from its source: its size, its texts
// and their directives, how a translation stands to English, the structured
// groups, and the warnings that lint gives. Each figure is a key and a value:
// a count, or a list of words (groups, forms, characters), "none" when empty.
#pragma once

#include <string>
#include <vector>

#include "checker/model.h"
#include "checker/rules.h"

namespace txc::cat {

struct Figure {
    std::string key;
    std::string value;
};
using Figures = std::vector<Figure>;

Figures catalog_figures(const Catalog& catalog, const Context& context);

// Over several catalogs: sums, the longest text, the joint vocabulary and
// the counts of every directive form.
Figures total_figures(const std::vector<const Catalog*>& catalogs);

const Figure* find_figure(const Figures& figures, const std::string& key);
// Not on a temporary: the pointer would outlive the figures it points into.
const Figure* find_figure(Figures&& figures, const std::string& key) = delete;

}  // namespace txc::cat
