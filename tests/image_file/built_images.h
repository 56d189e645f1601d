// The built message images, one for each catalog, for the native tests that read their files,
// and small helpers to copy, corrupt and run tools on them.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "catalog_names.h"

namespace txc::test {

inline constexpr auto& image_names = catalog_names;

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::filesystem::path image_path(std::string_view name) {
    return std::filesystem::path(TXC_OUT_DIR) / (std::string(name) + ".dll");
}

// The bytes of a built image; empty (and the test failed) when it is missing.
inline std::string image_bytes(std::string_view name) {
    std::string bytes = read_file(image_path(name));
    EXPECT_FALSE(bytes.empty()) << image_path(name) << " is missing: build the images first";
    return bytes;
}

inline uint32_t get32(std::string_view b, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b.at(at + i));
    return v;
}
inline uint16_t get16(std::string_view b, size_t at) {
    return static_cast<uint16_t>(static_cast<unsigned char>(b.at(at)) | static_cast<unsigned char>(b.at(at + 1)) << 8);
}
inline void put32(std::string& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<char>(v >> (8 * i));
}
inline void put16(std::string& b, size_t at, uint16_t v) {
    b.at(at) = static_cast<char>(v);
    b.at(at + 1) = static_cast<char>(v >> 8);
}

// Where the headers of a PE file are, found without the project's reader.
struct HeaderOffsets {
    size_t nt, file_header, optional_header, section_table;
    explicit HeaderOffsets(std::string_view b)
        : nt(get32(b, 0x3C)),
          file_header(nt + 4),
          optional_header(nt + 24),
          section_table(nt + 24 + get16(b, nt + 4 + 16)) {}
    size_t directory(unsigned index) const { return optional_header + 96 + 8 * index; }
};

// A temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir() {
        char tmpl[] = "/tmp/txc-image-test-XXXXXX";
        path_ = mkdtemp(tmpl);
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A command's exit status and what it wrote.
struct RunResult {
    int status = -1;
    std::string out, err;
};

inline std::string shell_quoted(std::string_view s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

inline RunResult run(const std::string& command_line, const std::filesystem::path& scratch) {
    const auto out = scratch / "stdout", err = scratch / "stderr";
    const std::string full = command_line + " >" + shell_quoted(out.string()) + " 2>" + shell_quoted(err.string());
    RunResult r;
    int raw = std::system(full.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = read_file(out);
    r.err = read_file(err);
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return r;
}

}  // namespace txc::test
