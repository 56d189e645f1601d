// The catalog builder's dump of one catalog, as the Wine tests read it: a
// head line "# NAME GROUP_BOUND", then one line a message in table order,
// "GROUP NUMBER HEX_TEXT TEXT_ID", or "GROUP NUMBER - -" for an empty entry.
#pragma once

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace catalog_dump {

struct Entry {
    int group = 0, number = 0;
    std::string text;   // empty for an empty entry
    long text_id = -1;  // -1 for an empty entry
};

struct Dump {
    std::string name;
    int group_bound = 0;
    std::vector<Entry> entries;
};

inline bool read(const char* path, Dump& dump) {
    std::ifstream in(path);
    std::string line, hash;
    if (!std::getline(in, line)) return false;
    std::istringstream head(line);
    head >> hash >> dump.name >> dump.group_bound;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        Entry e;
        std::string hex, id;
        ls >> e.group >> e.number >> hex >> id;
        e.text_id = id == "-" ? -1 : std::atol(id.c_str());
        if (hex != "-")
            for (size_t i = 0; i + 1 < hex.size(); i += 2)
                e.text += static_cast<char>(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16));
        dump.entries.push_back(e);
    }
    return !dump.entries.empty();
}

}  // namespace catalog_dump
