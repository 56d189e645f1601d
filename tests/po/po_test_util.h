// Helpers of the PO tool's tests: the checker's small catalog tree, exports
// of it, snapshots of folders, and running programs.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "po/po_catalog.h"
#include "tests/checker/catalog_tree.h"

namespace txc::po::test {

using cat::test::base_tree;
using cat::test::CatalogTree;
using cat::test::Files;
using cat::test::listing;

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void write_file(const std::filesystem::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

// Every file below `dir`, by its path below it, with its bytes.
inline std::map<std::string, std::string> snapshot(const std::filesystem::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
        if (entry.is_regular_file())
            files[std::filesystem::relative(entry.path(), dir).string()] = read_file(entry.path());
    return files;
}

// The catalogs of the source tree and their data, as files of a tree of
// their own: a copy in a scratch folder, which a test may write.
inline Files source_tree() {
    namespace fs = std::filesystem;
    Files f;
    const fs::path src = TXC_SOURCE_DIR;
    for (const auto& e : fs::recursive_directory_iterator(src / "catalogs"))
        if (e.is_regular_file())
            f["catalogs/" + fs::relative(e.path(), src / "catalogs").string()] = read_file(e.path());
    for (const auto& e : fs::directory_iterator(src / "tests" / "catalogs"))
        if (e.is_regular_file()) f["data/" + e.path().filename().string()] = read_file(e.path());
    return f;
}

// The PO file of a catalog of the tree; empty, with a failure, if refused.
inline std::string export_of(const CatalogTree& tree, const std::string& name) {
    Diagnostics diags;
    auto po = export_catalog(tree.catalog(name), tree.catalog("txc004en"), diags);
    EXPECT_TRUE(po) << listing(diags);
    return po ? *po : std::string();
}

// Runs a shell command; returns its exit status, with what it printed.
inline int run(const std::string& command, std::string& output) {
    char tmpl[] = "/tmp/txcpo-out-XXXXXX";
    const int fd = mkstemp(tmpl);
    close(fd);
    const int status = std::system((command + " >" + tmpl + " 2>&1").c_str());
    output = read_file(tmpl);
    std::filesystem::remove(tmpl);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline bool have_program(const std::string& name) {
    std::string ignored;
    return run("command -v " + name, ignored) == 0;
}

// `text` with its first `from` replaced by `to`; fails if there is none.
inline std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << "no '" << from << "' to replace";
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

inline size_t occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The 1-based line of `text` on which `anchor` first stands; 0 if none.
inline int line_of(const std::string& text, const std::string& anchor) {
    const size_t at = text.find(anchor);
    if (at == std::string::npos) return 0;
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n'));
}

}  // namespace txc::po::test
