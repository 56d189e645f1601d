// Catalog sources written to a temporary folder, for the tools' tests.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace txc::test {

inline const char* const good_header =
    "name \"txc999xx\"\n"
    "tag 0x809864E7\n"  // FNV-1a of the name
    "build_date \"Aug  9 2016\"\n"
    "build_time 1470764759\n"
    "file_time 1470764764\n"
    "build_unit \"coremsg\"\n"
    "area_path \"/zor/wky/kel-v930m2\"\n";

// A catalog folder named `name` holding `files` (file name -> content).
class SourceDir {
public:
    SourceDir(const std::map<std::string, std::string>& files, const std::string& name = "txc999xx") {
        char tmpl[] = "/tmp/txc-test-XXXXXX";
        root_ = mkdtemp(tmpl);
        dir_ = root_ / name;
        std::filesystem::create_directories(dir_);
        for (const auto& [file, content] : files) std::ofstream(dir_ / file, std::ios::binary) << content;
    }
    ~SourceDir() { std::filesystem::remove_all(root_); }
    const std::filesystem::path& path() const { return dir_; }

private:
    std::filesystem::path root_, dir_;
};

}  // namespace txc::test
