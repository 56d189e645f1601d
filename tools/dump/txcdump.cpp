// txcdump: reads a built message image back, natively and without running it.
//
//   txcdump IMAGE                     one line per message, as the builder's --dump
//   txcdump IMAGE -o DIR              a catalog source folder DIR (named after the catalog)
//   txcdump --verify IMAGE SOURCE_DIR silent when the image holds that source; else its differences
//
// Exit status: 0 done (or equal), 1 different (--verify), 2 a problem: a
// damaged image, a bad source, an output that cannot be written.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "builder/emit.h"
#include "dump/catalog_files.h"
#include "dump/diff.h"
#include "dump/image_reader.h"

namespace fs = std::filesystem;

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: txcdump IMAGE [-o DIR]\n"
                 "       txcdump --verify IMAGE SOURCE_DIR\n");
    return 2;
}

int problem(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    return 2;
}

bool write_out(const std::string& text) {
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
}

std::string write_whole(const fs::path& path, const std::string& content) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return path.string() + ": error: cannot create: " + std::strerror(errno);
    size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const std::string why = std::strerror(errno);
            ::close(fd);
            return path.string() + ": error: cannot write: " + why;
        }
        done += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) return path.string() + ": error: cannot write: " + std::strerror(errno);
    return {};
}

// The scratch folder while it is filled, and the paths of its files: a
// signal that ends the run removes them first.
std::string scratch_path;
std::vector<std::string> scratch_files;
volatile std::sig_atomic_t scratch_live = 0;

void remove_scratch(int sig) {
    if (scratch_live) {
        for (const std::string& f : scratch_files) ::unlink(f.c_str());
        ::rmdir(scratch_path.c_str());
    }
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// Writes the folder in one step: the files go to a new folder beside DIR,
// which then takes DIR's place if DIR is missing or empty. A failed or
// interrupted run leaves nothing behind.
std::string write_folder(const fs::path& dir, const std::vector<txc::SourceFile>& files) {
    fs::path parent = dir.parent_path();
    if (parent.empty()) parent = ".";
    std::string tmpl = (parent / ("." + dir.filename().string() + ".txcdump-XXXXXX")).string();
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) std::signal(sig, remove_scratch);
    if (!::mkdtemp(tmpl.data()))
        return parent.string() + ": error: cannot create a folder here: " + std::strerror(errno);
    const fs::path scratch = tmpl;
    scratch_path = tmpl;
    for (const txc::SourceFile& f : files) scratch_files.push_back((scratch / f.path).string());
    scratch_live = 1;
    std::string failure;
    for (const txc::SourceFile& f : files)
        if (failure.empty()) failure = write_whole(scratch / f.path, f.content);
    if (failure.empty() && ::rename(scratch.c_str(), dir.c_str()) == 0) scratch_live = 0;
    else if (failure.empty())
        failure = dir.string() + ": error: " +
                  (errno == ENOTEMPTY || errno == EEXIST ? std::string("exists and is not empty")
                   : errno == ENOTDIR                    ? std::string("exists and is not a folder")
                                                         : std::strerror(errno));
    if (!failure.empty()) {
        std::error_code ec;
        fs::remove_all(scratch, ec);
        scratch_live = 0;
        return failure;
    }
    const int fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    return {};
}

int dump_folder(const txc::dump::ImageCatalog& image, const std::string& image_path, const fs::path& dir) {
    const txc::CatalogSource& c = image.catalog;
    fs::path d = dir;
    if (d.filename().empty()) d = d.parent_path();
    if (d.filename() != c.name)
        return problem(dir.string() + ": error: the folder must be named after its catalog, \"" + c.name +
                       "\", for the builder to read it");
    const auto files = txc::dump::source_files(c, fs::path(image_path).filename().string());
    std::string problems;
    if (!txc::dump::read_back(c.name, files, problems))
        return problem(image_path + ": error: the catalog cannot be written as a source:\n" + problems);
    const std::string failure = write_folder(d, files);
    return failure.empty() ? 0 : problem(failure);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "--verify") {
        std::string problems;
        auto image = txc::dump::read_image(args[1], problems);
        if (!image) return problem(problems);
        auto source = txc::dump::read_source_folder(args[2], problems);
        if (!source) return problem(problems);
        const txc::dump::CatalogDiff diff = txc::dump::compare(image->catalog, *source);
        if (diff.equal()) return 0;
        if (!write_out(txc::dump::format_diff(diff, false))) return problem("txcdump: error: cannot write the output");
        return 1;
    }
    std::string image_path, out_dir;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-o" && i + 1 < args.size() && out_dir.empty()) out_dir = args[++i];
        else if (!args[i].empty() && args[i][0] != '-' && image_path.empty()) image_path = args[i];
        else return usage();
    }
    if (image_path.empty()) return usage();

    std::string problems;
    auto image = txc::dump::read_image(image_path, problems);
    if (!image) return problem(problems);
    if (!out_dir.empty()) return dump_folder(*image, image_path, out_dir);
    const txc::CatalogLayout layout = txc::lay_out(image->catalog);
    if (!write_out(txc::emit_dump(image->catalog, layout))) return problem("txcdump: error: cannot write the output");
    return 0;
}
