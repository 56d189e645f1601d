// Files as the tools read and write them.
//
// Reading: only regular files, and at most `max_input_bytes` of them: a
// device, a FIFO or a folder in place of an input is refused at once, never
// read until it ends.
//
// Writing: a file is replaced in one step. Its new content goes to a
// temporary file beside it, ".NAME.txc-tmp-XXXXXX", which is flushed and
// then renamed over NAME; a failed or interrupted run leaves the old file
// (or no file) in place, never half of one. The new file keeps the old one's
// mode and owner; a link is followed, and the file it names is replaced; a
// file without write permission for the user (or without any write bit, as
// `chmod a-w` leaves it, which counts even for root) is refused, and so is a
// file with several hard links, which a replacement would part.
//
// Temporaries: a writer holds a lock on each temporary it has open, so that
// any run can tell a live writer's temporary from one left by a killed run,
// and removes the stale ones before it writes. SIGINT, SIGTERM and SIGHUP
// remove the run's own temporaries before the signal ends the run.
//
// Locks: an exclusive lock on a file or a folder for one read-modify-write;
// a second run waits until the first is done.
#pragma once

#include <signal.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace txc {

// The largest file any tool reads.
inline constexpr std::uintmax_t max_input_bytes = std::uintmax_t{256} << 20;

// Reads a whole regular file as bytes. Returns false, with the reason in
// `problem` ("it is a FIFO, not a regular file"), when it cannot be read, is
// not a regular file or is larger than `max_input_bytes`.
bool read_file(const std::filesystem::path& path, std::string& content, std::string& problem);
bool read_file(const std::filesystem::path& path, std::string& content);

// The file that writing to `path` changes: `path`, or the file that the
// chain of links at `path` ends in (which need not exist yet).
std::filesystem::path write_target(const std::filesystem::path& path, std::string& problem);

// Why `path` (a file there now) may not be replaced: no write permission,
// no write bit, several hard links, not a regular file. Empty if it may.
std::string check_replaceable(const std::filesystem::path& path);

// A new content for one file, written and flushed to a temporary beside it
// but not yet in place. The temporary is removed unless committed.
class StagedFile {
public:
    // Stages `content` for the file that writing to `path` changes, having
    // removed the stale temporaries of that file (unless the caller has
    // swept its folder already).
    static std::optional<StagedFile> stage(const std::filesystem::path& path, std::string_view content,
                                           std::string& problem, bool sweep = true);
    StagedFile(StagedFile&& other) noexcept;
    StagedFile& operator=(StagedFile&&) = delete;
    ~StagedFile();

    const std::filesystem::path& target() const { return target_; }
    const std::filesystem::path& temporary() const { return temporary_; }

    // Renames the temporary over the target. Returns why not, or empty.
    std::string commit();
    // Leaves the temporary where it is, for a journal's next run.
    void keep();

private:
    StagedFile() = default;
    void discard();

    std::filesystem::path target_, temporary_;
    int fd_ = -1;  // open, and locked, until committed or discarded
};

// Replaces several files so that they change together: every one is staged
// (a failure there leaves all as they were); then a journal in `dir` names
// each temporary and its target, the temporaries are renamed over their
// targets with the signals held, and the journal is removed. A run killed
// among the renames leaves the journal, and finish_interrupted_writes(dir)
// in the next run completes them. Call both holding the lock on `dir`.
// Returns why not, or empty.
std::string write_files_together(const std::filesystem::path& dir,
                                 const std::vector<std::pair<std::filesystem::path, std::string>>& files);
std::string finish_interrupted_writes(const std::filesystem::path& dir);

// Replaces a file in one step. Returns an empty string on success,
// otherwise what went wrong; the file is then as it was.
std::string write_file_atomically(const std::filesystem::path& path, std::string_view content);

// Whether `name` is one of the tools' temporary files.
bool is_temporary_name(std::string_view name);

// Removes the temporaries in `dir` that no live run holds: every one, or
// with `target` given only those of that file.
void remove_stale_temporaries(const std::filesystem::path& dir, std::string_view target = {});

// Makes the renames and removals in `dir` durable.
std::string sync_folder(const std::filesystem::path& dir);

// An exclusive lock, held until destroyed.
class FileLock {
public:
    // Waits for the lock on the folder `dir`.
    static std::optional<FileLock> folder(const std::filesystem::path& dir, std::string& problem);
    // Waits for the lock on the regular file `path`; when the file is
    // replaced while the lock is awaited, the new file is locked instead.
    static std::optional<FileLock> file(const std::filesystem::path& path, std::string& problem);

    FileLock(FileLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    FileLock& operator=(FileLock&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    ~FileLock();

private:
    explicit FileLock(int fd) : fd_(fd) {}
    int fd_;
};

// Blocks SIGINT, SIGTERM and SIGHUP while it lives: for steps that must not
// be cut in two (a set of renames). A signal that comes meanwhile takes
// effect when it ends.
class SignalsHeld {
public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t saved_;
};

// The tools' fault hook for tests: TXC_FAULT="ACTION:STEP:N" acts at the
// N-th time this run reaches STEP ("write" writes a temporary's content,
// "rename" puts a temporary in place). ACTION "fail" makes the step fail as
// a full disk would; "kill", "int", "term", "hup" raise SIGKILL, SIGINT,
// SIGTERM or SIGHUP there; "kill-group" kills the whole process group (the
// build that ran the tool too, as a power cut would). Returns true when the
// step must fail.
bool fault_at(std::string_view step);

}  // namespace txc
