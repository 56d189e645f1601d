/*
 * Turns a catalog in memory into the text of a source folder's files, and turns such files, a
 * folder or an image back into a catalog. source_files names its files without a folder; read_back
 * puts the folder in front before it parses them, so the two form a round trip without touching
 * the disk. The readers of source text collect diagnostics, pass the errors through joined into
 * `problems`, drop the warnings, and return a catalog when the read is clean and free of errors.
 */
#include "dump/catalog_files.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>

#include "dump/image_reader.h"

namespace txc::dump {

namespace {

// A header value as a quoted string: the text escapes, and a '"' as \u0022.
std::string header_string(std::string_view value) {
    std::string out = "\"";
    for (char c : encode_text(value)) out += c == '"' ? std::string("\\u0022") : std::string(1, c);
    return out + "\"";
}

// Three digits are a minimum width: group 7 gives 007.txt and group 1000 gives 1000.txt.
std::string group_file_name(int group) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%03d.txt", group);
    return buf;
}

std::string joined(const Diagnostics& diags) {
    std::string out;
    for (const Diagnostic& d : diags.list())
        if (d.severity == Severity::error) out += (out.empty() ? "" : "\n") + Diagnostics::format(d);
    return out;
}

}  // namespace

std::vector<SourceFile> source_files(const CatalogSource& catalog, const std::string& origin_name) {
    const Stamps& s = catalog.stamps;
    // The comment stays one line of printable text whatever the file's name.
    std::string origin = origin_name;
    // A line break in the name would end the # comment and leave the rest to be parsed as a field.
    // Without the cast, UTF-8 bytes would be negative where char is signed and turn into '?'.
    for (char& c : origin)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    char tag[16];
    std::snprintf(tag, sizeof tag, "0x%08X", catalog.tag);
    std::vector<SourceFile> files;
    // clang-format off
    files.push_back({"catalog.txt", "# Read back from " + origin + " by txcdump.\n"
                                    "name        " + header_string(catalog.name) + "\n"
                                    "tag         " + tag + "\n"
                                    "build_date  " + header_string(s.build_date) + "\n"
                                    "build_time  " + std::to_string(s.build_time) + "\n"
                                    "file_time   " + std::to_string(s.file_time) + "\n"
                                    "build_unit  " + header_string(s.build_unit) + "\n"
                                    "area_path   " + header_string(s.area_path) + "\n"});
    // clang-format on

    std::vector<const Message*> sorted;
    sorted.reserve(catalog.messages.size());
    for (const Message& m : catalog.messages) sorted.push_back(&m);
    // Sorts pointers, which leaves the catalog's own order alone. Being stable, it keeps messages
    // with equal group and number in their given order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Message* a, const Message* b) {
        return a->group != b->group ? a->group < b->group : a->number < b->number;
    });
    for (size_t i = 0; i < sorted.size(); ++i) {
        // Because of the sort, a change of group means a new file, so files.back() below is the
        // file of the current message's group and not catalog.txt.
        if (i == 0 || sorted[i]->group != sorted[i - 1]->group)
            files.push_back({group_file_name(sorted[i]->group), "group " + std::to_string(sorted[i]->group) + "\n"});
        const Message& m = *sorted[i];
        std::string& out = files.back().content;
        out += std::to_string(m.number);
        if (!m.text.empty()) out += " " + encode_text(m.text);
        out += "\n";
    }
    return files;
}

std::optional<CatalogSource> read_back(const std::string& folder, const std::vector<SourceFile>& files,
                                       std::string& problems) {
    Diagnostics diags;
    std::vector<SourceFile> in_folder = files;
    for (SourceFile& f : in_folder) f.path = folder + "/" + f.path;
    SourceRead read = parse_catalog(folder, in_folder, diags);
    problems = joined(diags);
    if (!read.clean() || diags.errors() > 0) return std::nullopt;
    return std::move(read.source);
}

std::optional<CatalogSource> read_source_folder(const std::string& dir, std::string& problems) {
    Diagnostics diags;
    SourceRead read = read_catalog(dir, diags);
    problems = joined(diags);
    if (!read.clean() || diags.errors() > 0) {
        // A read can be unclean with no error recorded; this gives the caller a line to show even
        // then.
        if (problems.empty()) problems = dir + ": error: cannot read the catalog source";
        return std::nullopt;
    }
    return std::move(read.source);
}

std::optional<CatalogSource> read_catalog_input(const std::string& path, std::string& problems) {
    std::error_code ec;
    // With `ec` a failed lookup yields false instead of throwing, so a missing path goes on to
    // read_image, which reports why it cannot be opened.
    if (std::filesystem::is_directory(path, ec)) return read_source_folder(path, problems);
    auto image = read_image(path, problems);
    if (!image) return std::nullopt;
    return std::move(image->catalog);
}

}  // namespace txc::dump
