// The symbols of a GNU ld link map (-Map): each line that holds only an
// address and a name, or an address and an assignment to a name
// ("0x10000000  __image_base__ = 0x10000000"). Addresses are those of the
// preferred image base.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace link_map {

using Symbols = std::map<std::string, uint32_t>;

inline Symbols read(const std::string& path) {
    Symbols symbols;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string address, name, rest;
        if (!(ls >> address >> name)) continue;
        if (ls >> rest && rest != "=") continue;
        if (address.rfind("0x", 0) != 0) continue;
        symbols[name] = static_cast<uint32_t>(std::strtoul(address.c_str(), nullptr, 16));
    }
    return symbols;
}

}  // namespace link_map
