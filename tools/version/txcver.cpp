// txcver: writes the binary version resource (VS_VERSIONINFO) of one
// deliverable, for windres to embed as resource 1 of type 16.
//
//   txcver CATALOG_DIR --out FILE [--stamp-time SECONDS]
//
// Every string value has a fixed width, so the resource has the same size in
// every deliverable whatever the values. FILE is replaced in one step; a link
// there is followed, and the file it names is replaced.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "common/atomic_file.h"
#include "source/source.h"
#include "source/stamp_time.h"

namespace {

constexpr const char* company_name = "Harrowgate Systems";
constexpr const char* product_title = "Harrowgate Analytics Runtime";
constexpr const char* product_version = "9302.01";
constexpr unsigned file_version_major = 9302, file_version_minor = 1;

// A node of the resource: header (length, value length, type), key, value,
// children, each part padded to a 32-bit boundary.
class Node {
public:
    std::string bytes;

    Node(const std::string& key, uint16_t value_length, uint16_t type) {
        put16(0);  // length, patched in close()
        put16(value_length);
        put16(type);
        put_wide(key, key.size() + 1);
        pad();
    }
    void put16(uint16_t v) {
        bytes += static_cast<char>(v & 0xFF);
        bytes += static_cast<char>(v >> 8);
    }
    void put32(uint32_t v) {
        put16(static_cast<uint16_t>(v));
        put16(static_cast<uint16_t>(v >> 16));
    }
    // ASCII text as UTF-16, NUL-filled to `units` code units.
    void put_wide(const std::string& s, size_t units) {
        for (size_t i = 0; i < units; ++i) put16(i < s.size() ? static_cast<unsigned char>(s[i]) : 0);
    }
    void pad() {
        while (bytes.size() % 4) bytes += '\0';
    }
    void add(const Node& child) {
        pad();
        bytes += child.bytes;
    }
    Node& close() {
        bytes[0] = static_cast<char>(bytes.size() & 0xFF);
        bytes[1] = static_cast<char>(bytes.size() >> 8);
        return *this;
    }
};

Node string_value(const std::string& key, const std::string& value, size_t units) {
    Node n(key, static_cast<uint16_t>(units), 1);
    n.put_wide(value, units);
    return n.close();
}

std::string version_resource(const txc::CatalogSource& src) {
    const unsigned high = src.stamps.file_time >> 16, low = src.stamps.file_time & 0xFFFF;
    const std::string file_version = "9302.01." + std::to_string(high) + "." + std::to_string(low);

    Node root("VS_VERSION_INFO", 52, 0);
    root.put32(0xFEEF04BD);                                     // signature
    root.put32(0x00010000);                                     // structure version
    root.put32(file_version_major << 16 | file_version_minor);  // file version, high
    root.put32(high << 16 | low);                               // file version, low
    root.put32(file_version_major << 16 | file_version_minor);  // product version 9302.1.0.0
    root.put32(0);
    root.put32(0);  // flags mask
    root.put32(0);  // flags
    root.put32(4);  // 32-bit Windows
    root.put32(1);  // application
    root.put32(0);  // subtype
    root.put32(0);  // file date, high
    root.put32(0);  // file date, low

    Node table("040904e4", 0, 1);
    table.add(string_value("CompanyName", company_name, std::string(company_name).size() + 1));
    table.add(string_value("FileDescription", product_title, 40));
    table.add(string_value("FileVersion", file_version, 25));
    table.add(string_value("InternalName", src.name, 25));
    table.add(string_value("LegalCopyright", "", 45));
    table.add(string_value("OriginalFilename", src.name + ".dll", 25));
    table.add(string_value("ProductName", product_title, 40));
    table.add(string_value("ProductVersion", product_version, 20));
    Node strings("StringFileInfo", 0, 1);
    strings.add(table.close());
    root.add(strings.close());

    Node translation("Translation", 4, 0);
    translation.put32(0);  // language 0, code page 0
    Node vars("VarFileInfo", 0, 1);
    vars.add(translation.close());
    root.add(vars.close());
    return root.close().bytes;
}

int usage() {
    std::fprintf(stderr, "usage: txcver CATALOG_DIR --out FILE [--stamp-time SECONDS]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir, out;
    std::optional<uint32_t> stamp_time;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--out" && i + 1 < argc) out = argv[++i];
        else if (a == "--stamp-time" && i + 1 < argc) {
            stamp_time = txc::parse_stamp_time(argv[++i]);
            if (!stamp_time) {
                std::fprintf(stderr, "txcver: --stamp-time \"%s\" is not a build time: %s\n", argv[i],
                             txc::stamp_time_rule().c_str());
                return 2;
            }
        } else if (!a.empty() && a[0] != '-' && dir.empty()) dir = a;
        else return usage();
    }
    if (dir.empty() || out.empty()) return usage();
    txc::Diagnostics diags;
    auto src = txc::read_catalog_header(dir, diags);
    diags.print();
    if (!src) return 1;
    if (stamp_time) txc::override_stamps(src->stamps, *stamp_time);
    std::string problem = txc::write_file_atomically(out, version_resource(*src));
    if (!problem.empty()) {
        std::fprintf(stderr, "txcver: %s\n", problem.c_str());
        return 1;
    }
    return 0;
}
