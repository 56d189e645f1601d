// Fuzz target for the catalog source reader. The input is split at NUL bytes
// into files: the first is the header, each further one a group file named
// by its position (054.txt, 055.txt, ...). What the reader returns of a
// source, clean or not, holds only messages that the tables can take, and
// its error count is the number of errors reported; a source the reader
// accepts must fit the tables exactly. Anything else is a crash.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "builder/layout.h"
#include "source/source.h"

namespace {

void require(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<txc::SourceFile> files;
    size_t pos = 0;
    for (int i = 0; pos <= input.size(); ++i) {
        size_t end = input.find('\0', pos);
        if (end == std::string::npos) end = input.size();
        std::string name = i == 0 ? "catalog.txt" : txc::group_file_name(53 + i);
        files.push_back({"txc999xx/" + name, input.substr(pos, end - pos)});
        pos = end + 1;
    }
    txc::Diagnostics diags;
    const txc::SourceRead read = txc::parse_catalog("txc999xx", files, diags);
    require(read.errors == diags.errors());
    require(read.clean() == (diags.errors() == 0));
    if (read.clean()) require(read.header_clean);
    const txc::CatalogSource* src = &read.source;
    if (read.header_clean) {
        require(!src->name.empty() && src->name.size() <= txc::max_name_length);
        require(src->tag == txc::catalog_tag(src->name));
    }

    // Every message returned, also of a source with errors: the checker reads them.
    std::set<std::pair<int, int>> keys;
    for (const txc::Message& m : src->messages) {
        require(m.group >= 0 && m.group <= 32767);
        require(m.number >= -32768 && m.number <= 32767);
        require(m.text.find('\0') == std::string::npos);
        require(keys.insert({m.group, m.number}).second);
        for (const txc::Diagnostic& d : diags.list()) require(d.file != m.file);  // from a clean file only
    }
    if (!read.clean()) return 0;
    txc::CatalogLayout layout = txc::lay_out(*src);
    require(layout.entries.size() == src->messages.size());
    require(layout.group_start.size() == static_cast<size_t>(layout.group_bound) + 1);
    int32_t next = 0;
    for (int g = 0; g <= layout.group_bound; ++g) {
        int32_t count = layout.group_count[g], start = layout.group_start[g];
        require(count > 0 ? start == next : start == -1 && count == 0);
        for (int32_t i = 0; i < count; ++i) {
            const txc::LaidOutEntry& e = layout.entries[start + i];
            require(e.group == g);
            if (i > 0) require(layout.entries[start + i - 1].number < e.number);
        }
        next += count;
    }
    require(next == static_cast<int32_t>(layout.entries.size()));
    return 0;
}
