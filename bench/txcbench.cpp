// txcbench: the benchmark suite's helper, natively.
//
//   txcbench mc DUMP OUT.mc            the catalog as a message compiler source
//   txcbench po DUMP OUT.po            the catalog as a PO file
//   txcbench scale CATALOG_DIR N OUT   the catalog N times over, as a source in OUT/NAME
//   txcbench size IMAGE DUMP           an image's size against its text payload
//   txcbench clock SET WHAT            the processor's effective clock, as a result line
//
// mc: one message a non-empty entry, id group << 16 | number (the group as
// the facility, so groups above 4095 and negative numbers cannot be written),
// English, UTF-8 in. po: msgctxt "GROUP.NUMBER", msgid and msgstr the text;
// empty entries are left out of both, as a lookup of them fails anyway.
// scale: copy c of every group goes to group g + (bound + 1) * (c % k), with
// numbers moved up by the catalog's span of numbers for every k copies, and
// " (copy c)" after each text but the first copy's.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "bench/stats.h"
#include "common/atomic_file.h"
#include "pe/pe_file.h"
#include "source/source.h"
#include "tests/wine/dump.h"

namespace fs = std::filesystem;

namespace {

int fail(const std::string& what) {
    std::fprintf(stderr, "txcbench: %s\n", what.c_str());
    return 1;
}

bool write(const fs::path& path, const std::string& content) {
    std::string problem = txc::write_file_atomically(path, content);
    if (!problem.empty()) std::fprintf(stderr, "txcbench: %s\n", problem.c_str());
    return problem.empty();
}

int make_mc(const catalog_dump::Dump& dump, const fs::path& out) {
    std::set<int> groups;
    for (const auto& e : dump.entries) {
        if (e.text_id < 0) continue;
        if (e.group > 0xFFF || e.number < 0 || e.number > 0xFFFF)
            return fail("message " + std::to_string(e.group) + "." + std::to_string(e.number) +
                        " has no message id of the form group << 16 | number");
        groups.insert(e.group);
    }
    std::string s = "MessageIdTypedef=DWORD\r\nLanguageNames=(English=0x409:MSG00409)\r\nFacilityNames=(\r\n";
    for (int g : groups) s += "  g" + std::to_string(g) + "=" + std::to_string(g) + "\r\n";
    s += ")\r\n\r\n";
    for (const auto& e : dump.entries) {
        if (e.text_id < 0) continue;
        s += "MessageId=" + std::to_string(e.number) + "\r\nFacility=g" + std::to_string(e.group) +
             "\r\nLanguage=English\r\n";
        // A line of a lone period would end the message early.
        s += (e.text == "." ? std::string("%.") : e.text) + "\r\n.\r\n\r\n";
    }
    return write(out, s) ? 0 : 1;
}

std::string po_string(const std::string& text) {
    std::string s = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') s += '\\';
        s += c;
    }
    return s + "\"";
}

int make_po(const catalog_dump::Dump& dump, const fs::path& out) {
    std::string s = "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n\n";
    for (const auto& e : dump.entries) {
        if (e.text_id < 0) continue;
        s += "msgctxt \"" + std::to_string(e.group) + "." + std::to_string(e.number) + "\"\n";
        s += "msgid " + po_string(e.text) + "\nmsgstr " + po_string(e.text) + "\n\n";
    }
    return write(out, s) ? 0 : 1;
}

int make_scaled(const fs::path& dir, int factor, const fs::path& out_parent) {
    txc::Diagnostics diags;
    const txc::SourceRead read = txc::read_catalog(dir, diags);
    const txc::CatalogSource* src = &read.source;
    if (!read.clean()) {
        diags.print();
        return fail("cannot read " + dir.string());
    }
    int bound = 0, low = 32767, high = -32768;
    for (const auto& m : src->messages) {
        bound = std::max(bound, m.group);
        low = std::min(low, m.number);
        high = std::max(high, m.number);
    }
    const int per_band = 32768 / (bound + 1);
    const int span = high - low + 1;
    const int bands = (factor + per_band - 1) / per_band;
    if (per_band < 1 || high + static_cast<long>(span) * (bands - 1) > 32767)
        return fail(dir.string() + " cannot be scaled " + std::to_string(factor) + " times");

    std::map<int, std::string> files;
    for (int c = 0; c < factor; ++c) {
        const int group_shift = (bound + 1) * (c % per_band), number_shift = span * (c / per_band);
        const std::string suffix = c ? " (copy " + std::to_string(c) + ")" : "";
        for (const auto& m : src->messages) {
            std::string& f = files[m.group + group_shift];
            if (f.empty()) f = "group " + std::to_string(m.group + group_shift) + "\n";
            f += std::to_string(m.number + number_shift);
            if (!m.text.empty()) f += " " + txc::encode_text(m.text + suffix);
            f += "\n";
        }
    }
    const fs::path out = out_parent / src->name;
    std::error_code ec;
    fs::remove_all(out, ec);
    fs::create_directories(out, ec);
    if (!write(out / "catalog.txt", [&] {
            std::ifstream in(dir / "catalog.txt", std::ios::binary);
            std::ostringstream ss;
            ss << in.rdbuf();
            return ss.str();
        }()))
        return 1;
    for (const auto& [g, content] : files)
        if (!write(out / txc::group_file_name(g), content)) return 1;
    return 0;
}

void size_line(const std::string& set, const char* what, uint64_t bytes) {
    std::printf("RESULT\tsize\t%s\t%s\t%llu\t%llu\t%llu\t1\tbytes\n", set.c_str(), what,
                static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(bytes),
                static_cast<unsigned long long>(bytes));
}

// The image file against its payload: the distinct texts with their NULs
// (the empty one once, where an entry has it), 8 bytes an entry and 8 a
// group row. What else the file holds, by where it lies.
int image_size(const fs::path& image, const catalog_dump::Dump& dump) {
    std::ifstream in(image, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    std::string problem;
    auto pe = txc::pe::PeFile::read(ss.str(), problem);
    if (!pe) return fail(image.string() + ": " + problem);

    std::map<long, size_t> texts;
    bool empty = false;
    for (const auto& e : dump.entries) {
        if (e.text_id < 0) empty = true;
        else texts[e.text_id] = e.text.size() + 1;
    }
    uint64_t text_bytes = empty ? 1 : 0;
    for (const auto& [id, n] : texts) text_bytes += n;
    const uint64_t payload = text_bytes + 8 * dump.entries.size() + 8 * (static_cast<uint64_t>(dump.group_bound) + 1);

    uint64_t headers = pe->bytes().size(), padding = 0, code = 0, data = 0, relocations = 0, resources = 0, links = 0;
    for (const auto& s : pe->sections()) {
        if (s.raw_size == 0) continue;
        headers = std::min<uint64_t>(headers, s.raw_offset);
        const uint64_t used = std::min(s.virtual_size, s.raw_size);
        padding += s.raw_size - used;
        if (s.characteristics & 0x20) code += used;
        else if (s.name == ".reloc") relocations += used;
        else if (s.name == ".rsrc") resources += used;
        else if (s.name == ".edata" || s.name == ".idata") links += used;
        else data += used;
    }
    const std::string set = dump.name;
    size_line(set, "file", pe->bytes().size());
    size_line(set, "payload", payload);
    size_line(set, "payload.texts", text_bytes);
    size_line(set, "mapped", pe->size_of_image());
    size_line(set, "headers", headers);
    size_line(set, "alignment", padding);
    size_line(set, "code", code);
    size_line(set, "relocations", relocations);
    size_line(set, "resources", resources);
    size_line(set, "links", links);
    size_line(set, "records", data > payload ? data - payload : 0);
    return 0;
}

// Five readings of the clock, for the figures of the native programs that
// run.sh times from outside (the builders).
int clock_line(const std::string& set, const std::string& what) {
    std::vector<double> readings;
    for (int i = 0; i < 5; ++i) readings.push_back(bench::clock_ghz(2));
    bench::print_result("clock", set, what, bench::figure(readings), "GHz");
    return 0;
}

int usage() {
    std::fprintf(stderr,
                 "usage: txcbench mc DUMP OUT.mc | po DUMP OUT.po | scale CATALOG_DIR N OUT | size IMAGE DUMP"
                 " | clock SET WHAT\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) return usage();
    const std::string cmd = argv[1];
    if (cmd == "scale" && argc == 5) return make_scaled(argv[2], std::atoi(argv[3]), argv[4]);
    if (cmd == "clock" && argc == 4) return clock_line(argv[2], argv[3]);
    catalog_dump::Dump dump;
    const char* dump_path = cmd == "size" ? argv[3] : argv[2];
    if (argc != 4 || !catalog_dump::read(dump_path, dump))
        return argc != 4 ? usage() : fail("cannot read " + std::string(dump_path));
    if (cmd == "mc") return make_mc(dump, argv[3]);
    if (cmd == "po") return make_po(dump, argv[3]);
    if (cmd == "size") return image_size(argv[2], dump);
    return usage();
}
