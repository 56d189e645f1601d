/*
 * Writes through a temporary file in the target's own folder, because a rename replaces a file in
 * one step only within one file system, and reads whole files back as bytes.
 */
#include "atomic_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace txc {

std::string write_file_atomically(const std::filesystem::path& path, std::string_view content) {
    std::string tmp = path.string() + ".tmpXXXXXX";
    int fd = mkstemp(tmp.data());
    if (fd < 0) return "cannot create a temporary file beside " + path.string() + ": " + std::strerror(errno);
    struct stat st;
    // mkstemp creates the file for its owner alone, so the old file's mode is carried over, or
    // 0644 for a new file.
    mode_t mode = stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    fchmod(fd, mode);
    std::string problem;
    for (size_t done = 0; done < content.size() && problem.empty();) {
        ssize_t n = write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) problem = std::string("cannot write ") + tmp + ": " + std::strerror(errno);
        else done += static_cast<size_t>(n);
    }
    // Flushed before the rename, so that the new name does not reach the disk ahead of its
    // content.
    if (problem.empty() && fsync(fd) != 0) problem = std::string("cannot flush ") + tmp + ": " + std::strerror(errno);
    if (close(fd) != 0 && problem.empty()) problem = std::string("cannot close ") + tmp + ": " + std::strerror(errno);
    if (problem.empty() && rename(tmp.c_str(), path.c_str()) != 0)
        problem = "cannot replace " + path.string() + ": " + std::strerror(errno);
    if (!problem.empty()) unlink(tmp.c_str());
    return problem;
}

bool read_file(const std::filesystem::path& path, std::string& content) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    content = ss.str();
    // An empty file sets only the fail bit of `ss`, so it reads as success with empty content.
    return !in.bad();
}

}  // namespace txc
