// Expected figures, from a data file of "key value" lines after a line
// "catalog NAME" ("catalog all" for the figures over all ten). A value is
//
//   7863         exactly this count
//   ~2035        this count within 10 %
//   86-87        a count in this range
//   54 169 204   exactly these words, in any order ("none": no word)
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "checker/figures.h"
#include "common/diagnostics.h"

namespace txc::cat {

struct ExpectedFigure {
    std::string key;
    std::string value;
    int line = 0;
};

struct ExpectedFigures {
    std::string catalog;
    std::string file;
    std::vector<ExpectedFigure> figures;
};

std::optional<ExpectedFigures> read_expected(const std::filesystem::path& file, Diagnostics& diags);
// The same from the file's bytes, already read; `file` names it in diagnostics.
std::optional<ExpectedFigures> parse_expected(const std::string& file, const std::string& content, Diagnostics& diags);

enum class Tolerance { exact, within_10_percent, range, words };

struct Comparison {
    std::string key;
    std::string actual;    // "" when the figure is not computed
    std::string expected;  // "" when nothing is expected
    Tolerance tolerance = Tolerance::exact;
    bool matches = true;
};

Tolerance tolerance_of(const std::string& expected);
bool figure_matches(const std::string& actual, const std::string& expected);

// The expected figures in their order, each beside the computed one, then
// the computed figures that nothing is expected of.
std::vector<Comparison> compare(const Figures& actual, const ExpectedFigures* expected);

}  // namespace txc::cat
