// A catalog source as the checker reads it: every message with its
// directives and characters, sorted by group and number, with the rules of
// its catalog. Lint and stats both work on this.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "catalogs.h"
#include "directives.h"
#include "source/source.h"

namespace txc::cat {

struct Text {
    Message message;
    DirectiveScan scan;
    std::u32string chars;

    int group() const { return message.group; }
    int number() const { return message.number; }
    const std::string& text() const { return message.text; }
    bool empty() const { return message.text.empty(); }
    const Directive* first() const { return scan.directives.empty() ? nullptr : &scan.directives.front(); }
    // The directive that opens the text, if one stands at its very start.
    const Directive* opening() const;
};

struct Catalog {
    std::string name;
    std::string dir;                        // the catalog folder, for diagnostics
    const CatalogRules* rules = nullptr;    // null for a name that is not one of the ten
    std::vector<Text> texts;                // by group, then number
    std::map<int, std::vector<const Text*>> groups;

    const Text* find(int group, int number) const;
    const std::vector<const Text*>* group(int g) const;
    bool core() const { return rules && rules->core; }
    bool translated() const { return rules && rules->translated; }
    // Where a problem of a whole group is reported: its group file.
    std::string group_file(int g) const;
};

std::unique_ptr<Catalog> analyse(const CatalogSource& source);

}  // namespace txc::cat
