// The stamps that this build gave one image, read back from the files it
// generated for the image (the folder gen/NAME of the cross build):
// catalog_config.h, txcbuild's, for the build date and time, the build unit
// and the area path, and version.bin, txcver's, for the file time. A build
// with its catalogs' own stamps and one given a new time (TXC_STAMP_TIME)
// are compared with what they were given alike. Used by native and Windows
// tests, so plain standard C++.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

namespace build_stamps {

struct Stamps {
    std::string name, build_date, build_unit, area_path;
    uint32_t build_time = 0, file_time = 0;
    // The last two fields of the file version.
    unsigned high() const { return file_time >> 16; }
    unsigned low() const { return file_time & 0xFFFF; }
};

namespace detail {

inline std::string slurp(const std::string& path, bool& ok) {
    std::ifstream in(path, std::ios::binary);
    ok = static_cast<bool>(in);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// "#define TXC_KEY VALUE" lines; a quoted value without its quotes and escapes.
inline std::map<std::string, std::string> defines(const std::string& text) {
    std::map<std::string, std::string> out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("#define ", 0) != 0) continue;
        const size_t key_end = line.find(' ', 8);
        if (key_end == std::string::npos) continue;
        std::string value = line.substr(key_end + 1);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            std::string plain;
            for (size_t i = 1; i + 1 < value.size(); ++i) plain += value[i] == '\\' ? value[++i] : value[i];
            value = plain;
        }
        out[line.substr(8, key_end - 8)] = value;
    }
    return out;
}

inline bool number(const std::string& text, uint32_t& value) {
    std::string digits = text;
    if (!digits.empty() && digits.back() == 'u') digits.pop_back();
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return false;
    const unsigned long long v = std::stoull(digits);
    value = static_cast<uint32_t>(v);
    return v <= 0xFFFFFFFFull;
}

inline uint32_t le32(const std::string& b, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
    return v;
}

}  // namespace detail

// Reads the stamps from the generated folder `gen` of one image. Returns an
// empty string, or what is missing.
inline std::string read(const std::string& gen, Stamps& s) {
    bool ok = false;
    const std::string config_path = gen + "/catalog_config.h";
    const std::map<std::string, std::string> d = detail::defines(detail::slurp(config_path, ok));
    if (!ok) return "cannot read " + config_path;
    const char* const keys[] = {"TXC_CATALOG_NAME", "TXC_BUILD_DATE", "TXC_BUILD_TIME", "TXC_BUILD_UNIT",
                                "TXC_AREA_PATH"};
    for (const char* key : keys)
        if (!d.count(key)) return config_path + " defines no " + key;
    s.name = d.at("TXC_CATALOG_NAME");
    s.build_date = d.at("TXC_BUILD_DATE");
    s.build_unit = d.at("TXC_BUILD_UNIT");
    s.area_path = d.at("TXC_AREA_PATH");
    if (!detail::number(d.at("TXC_BUILD_TIME"), s.build_time))
        return config_path + ": TXC_BUILD_TIME is not a 32-bit number";

    // The fixed part of the version resource: its signature, then the
    // structure version and the file version's two halves.
    const std::string version_path = gen + "/version.bin";
    const std::string version = detail::slurp(version_path, ok);
    if (!ok) return "cannot read " + version_path;
    const size_t fixed = version.find(std::string("\xBD\x04\xEF\xFE", 4));
    if (fixed == std::string::npos || fixed + 16 > version.size())
        return version_path + " holds no fixed file information";
    s.file_time = detail::le32(version, fixed + 12);
    return {};
}

}  // namespace build_stamps
