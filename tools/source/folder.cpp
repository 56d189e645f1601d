// The catalog folder: which of its files are the header and the group files,
// reading them (from the folder, or as files already in memory), and the
// catalog source they make together.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <map>

#include "common/atomic_file.h"
#include "source/file_readers.h"
#include "source/source.h"

namespace fs = std::filesystem;

namespace txc {

namespace {

// What a file of a catalog folder is, by its name.
enum class FileKind {
    header,  // catalog.txt
    group,   // NNN.txt
    wrong,   // named almost like one of those: reported
    other,   // anything else (notes, a glossary): not the source's
};

// Sets `group` only for a group file and `problem` only for a wrong name. "054.txt" is group 54;
// "54.txt", "054.TXT" and "notes.txt" are wrong; "notes.md" is other. Names that come close to a
// source file's are reported rather than passed over, since a misnamed group would otherwise go
// missing from the catalog without a word.
FileKind kind_of(const std::string& name, int& group, std::string& problem) {
    if (name == "catalog.txt") return FileKind::header;
    const size_t dot = name.rfind('.');
    // Without a dot the stem is the whole name, so a bare "054" goes on to the number checks and
    // is told its right name.
    const std::string stem = name.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const bool digits = !stem.empty() &&
                        std::all_of(stem.begin(), stem.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (digits && ext != "txt" && dot != std::string::npos) return FileKind::other;  // "054.bak", kept aside
    if (!digits) {
        // This also passes over a name such as "054.txt.tmpAb12Cd": its stem is "054.txt", which
        // is not all digits, and its extension is not txt.
        if (ext != "txt") return FileKind::other;
        std::string lower = stem;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        problem = lower == "catalog" ? "not the catalog header: the header is named catalog.txt"
                                     : "not a group file: group files are named by their group number, " +
                                           group_range_text() + " (054.txt)";
        return FileKind::wrong;
    }
    long long g = -1;
    // A stem of more than five digits is not converted: g stays -1 and the name is reported as out
    // of range.
    if (stem.size() <= 5) std::from_chars(stem.data(), stem.data() + stem.size(), g);
    if (g < 0 || g > max_group) {
        problem = "not a group file: group numbers run from " + group_range_text();
        return FileKind::wrong;
    }
    group = static_cast<int>(g);
    // The number alone is not enough: "0054.txt" also gives 54, and accepting it would let two
    // files of one folder claim the same group.
    if (name != group_file_name(group)) {
        problem = "not a group file: the file of group " + std::to_string(group) + " is named " + group_file_name(group);
        return FileKind::wrong;
    }
    return FileKind::group;
}

// Why a file of a catalog folder cannot be read as one, or "" when it can
// be opened for reading: folders, links to nothing and special files (a
// FIFO would never end, a device never stop) are told apart, and never opened.
std::string unreadable(const fs::path& path) {
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    // A missing file is no failure here: its type is not_found, which is told apart below.
    if (ec && ec != std::errc::no_such_file_or_directory) {
        if (ec == std::errc::too_many_symbolic_link_levels) return "cannot read the file: a symbolic link loop";
        return "cannot read the file: " + ec.message();
    }
    if (st.type() == fs::file_type::not_found)
        return fs::is_symlink(fs::symlink_status(path, ec)) ? "cannot read the file: a symbolic link to nothing"
                                                            : "cannot read the file: there is none";
    if (st.type() == fs::file_type::directory) return "a folder where a file is expected";
    if (st.type() != fs::file_type::regular) return "not a regular file: a source file is a plain file";
    return "";
}

// Collects a catalog source file by file: the header, then the group files
// in the order of their groups.
class Reader {
public:
    // The error count at this point is the baseline for finish, so a Reader must be made before
    // the first problem of its catalog is reported.
    Reader(std::string folder, Diagnostics& diags) : folder_(std::move(folder)), diags_(diags) {
        errors_before_ = diags.errors();
    }

    void header(const std::string& path, std::string_view content) {
        const int before = diags_.errors();
        detail::read_header(path, folder_, content, result_.source, diags_);
        result_.header_clean = diags_.errors() == before;
        have_header_ = true;
    }

    // The header is there but could not be read (reported already).
    void header_unreadable() { have_header_ = true; }

    // The first file given for a group holds it, even when its content then fails to read, so a
    // second one is reported as a duplicate either way. A file's messages enter the source all
    // together or, after any error in it, not at all.
    void group(const std::string& path, int g, std::string_view content) {
        if (auto it = held_.find(g); it != held_.end()) {
            diags_.error(path, 0, "group " + std::to_string(g) + " is also held by " + it->second);
            return;
        }
        held_.emplace(g, path);
        std::vector<Message> messages;
        if (detail::read_group(path, g, content, messages, diags_))
            for (Message& m : messages) result_.source.messages.push_back(std::move(m));
    }

    // Call once, last: the result is moved out. A missing header is reported only when neither
    // header nor header_unreadable was called, and an empty catalog only when nothing else went
    // wrong, since the earlier errors explain it.
    SourceRead finish(const std::string& header_path) {
        if (!have_header_)
            diags_.error(header_path, 0, "cannot read the catalog header: the folder holds no catalog.txt");
        if (result_.source.messages.empty() && diags_.errors() == errors_before_)
            diags_.error(folder_, 0, "the catalog holds no messages");
        result_.errors = diags_.errors() - errors_before_;
        return std::move(result_);
    }

private:
    std::string folder_;
    Diagnostics& diags_;
    int errors_before_ = 0;
    bool have_header_ = false;
    std::map<int, std::string> held_;
    SourceRead result_;
};

}  // namespace

// The name that the header's own name must match. A path such as "." or ".." says nothing of the
// folder's name, so it is resolved on disk; if that fails, the name is returned as it was written.
std::string catalog_folder_name(const fs::path& dir) {
    fs::path d = dir;
    if (d.filename().empty()) d = d.parent_path();  // "catalogs/txc004en/"
    const std::string name = d.filename().string();
    if (name == "." || name == ".." || name.empty()) {
        std::error_code ec;
        const fs::path real = fs::canonical(d.empty() ? fs::path(".") : d, ec);
        if (!ec) return real.filename().string();
    }
    return name;
}

// Reads the header alone, without looking at the group files. Any error it reports makes the
// result nullopt, so a returned source has a clean header.
std::optional<CatalogSource> read_catalog_header(const fs::path& dir, Diagnostics& diags) {
    const int errors_before = diags.errors();
    CatalogSource src;
    src.dir = dir;
    const fs::path header = dir / "catalog.txt";
    std::string content;
    if (std::string why = unreadable(header); !why.empty()) {
        diags.error(header.string(), 0, why + " (the catalog header)");
        return std::nullopt;
    }
    if (!read_file(header, content)) {
        diags.error(header.string(), 0, "cannot read the catalog header");
        return std::nullopt;
    }
    detail::read_header(header.string(), catalog_folder_name(dir), content, src, diags);
    if (diags.errors() != errors_before) return std::nullopt;
    return src;
}

// The counterpart of read_catalog for files in memory. The caller chose these files, so a name
// that read_catalog would pass over as a note is an error here.
SourceRead parse_catalog(const std::string& folder, const std::vector<SourceFile>& files, Diagnostics& diags) {
    Reader reader(folder, diags);
    const SourceFile* header = nullptr;
    std::vector<std::pair<int, const SourceFile*>> groups;
    for (const SourceFile& f : files) {
        int g = -1;
        std::string problem;
        switch (kind_of(fs::path(f.path).filename().string(), g, problem)) {
            case FileKind::header:
                if (header) diags.error(f.path, 0, "a second catalog header: the first is " + header->path);
                else header = &f;
                break;
            case FileKind::group: groups.emplace_back(g, &f); break;
            case FileKind::wrong: diags.error(f.path, 0, problem); break;
            case FileKind::other:
                diags.error(f.path, 0,
                            "not a group file: group files are named by their group number, " + group_range_text() +
                                " (054.txt)");
                break;
        }
    }
    if (header) reader.header(header->path, header->content);
    // Stable, so that of two files for one group the one given first holds it and the later one is
    // reported.
    std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [g, f] : groups) reader.group(f->path, g, f->content);
    return reader.finish(folder + "/catalog.txt");
}

// Problems are reported and reading goes on with the other files, so one run shows as many as it
// can. The caller tells success by the result, not by whether it came back.
SourceRead read_catalog(const fs::path& dir, Diagnostics& diags) {
    const std::string folder = catalog_folder_name(dir);
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        diags.error(dir.string(), 0, fs::exists(dir, ec) ? "not a catalog folder" : "no such catalog folder");
        SourceRead none;
        // No Reader exists yet to count errors, so the one just reported is entered by hand.
        none.errors = 1;
        return none;
    }
    Reader reader(folder, diags);
    fs::path header;
    std::vector<std::pair<int, fs::path>> groups;
    std::vector<fs::directory_entry> entries;
    fs::directory_iterator it(dir, ec);
    if (ec) diags.error(dir.string(), 0, "cannot list the catalog folder: " + ec.message());
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) entries.push_back(*it);
    // A directory lists its entries in no set order; sorting makes the reports come out the same
    // on each run.
    std::sort(entries.begin(), entries.end());
    for (const fs::directory_entry& entry : entries) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name[0] == '.') continue;
        int g = -1;
        std::string problem;
        const FileKind kind = kind_of(name, g, problem);
        if (kind == FileKind::other) continue;
        if (kind == FileKind::wrong) {
            diags.error(entry.path().string(), 0, problem);
            continue;
        }
        if (std::string why = unreadable(entry.path()); !why.empty()) {
            diags.error(entry.path().string(), 0, kind == FileKind::header ? why + " (the catalog header)" : why);
            continue;
        }
        if (kind == FileKind::header) header = entry.path();
        else groups.emplace_back(g, entry.path());
    }
    // One file in memory at a time.
    std::string content;
    // Fills the shared `content`, so what was read must be used before the next call.
    auto read = [&](const fs::path& p) {
        // Cleared first, so that an error left by an earlier call is not given as the reason; if
        // it is still 0, the message names no reason.
        errno = 0;
        if (read_file(p, content)) return true;
        const int e = errno;
        diags.error(p.string(), 0,
                    std::string("cannot read the file") + (e ? std::string(": ") + std::strerror(e) : ""));
        return false;
    };
    if (!header.empty()) {
        if (read(header)) reader.header(header.string(), content);
        else reader.header_unreadable();
    } else if (fs::symlink_status(dir / "catalog.txt", ec).type() != fs::file_type::not_found) {
        reader.header_unreadable();  // reported above
    }
    // The names were sorted as text; messages must follow the order of group numbers.
    std::sort(groups.begin(), groups.end());
    for (const auto& [g, p] : groups)
        if (read(p)) reader.group(p.string(), g, content);
    SourceRead result = reader.finish((dir / "catalog.txt").string());
    // The Reader knows only the folder's name, so the path is set here.
    result.source.dir = dir;
    return result;
}

}  // namespace txc
