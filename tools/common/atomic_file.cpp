/*
 * Reads whole regular files, replaces files through a temporary that is renamed over them, and
 * takes flock locks on files and folders. A write goes through StagedFile::stage(), which follows
 * links, refuses what may not be replaced and fills a locked temporary, and then through commit().
 * Staging and the signal handler share the table of live temporaries, which is changed only while
 * the signals are held. write_files_together() puts a journal over several staged files, from
 * which finish_interrupted_writes() completes the renames; both rely on the caller holding the
 * lock on the folder.
 */
#include "common/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fs = std::filesystem;

namespace txc {

namespace {

std::string error_text(int err) {
    return std::strerror(err);
}

// --- reading -----------------------------------------------------------------

std::string not_regular(mode_t mode) {
    if (S_ISDIR(mode)) return "it is a folder, not a file";
    if (S_ISFIFO(mode)) return "it is a FIFO, not a regular file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device, not a regular file";
    if (S_ISSOCK(mode)) return "it is a socket, not a regular file";
    return "it is not a regular file";
}

std::string size_limit_text() {
    // The shift by 20 turns bytes into MiB: (256 << 20) >> 20 gives "256 MiB".
    return std::to_string(max_input_bytes >> 20) + " MiB";
}

// --- temporaries -------------------------------------------------------------

constexpr std::string_view temporary_mark = ".txc-tmp-";
constexpr size_t random_part = 6;  // the XXXXXX of mkstemp

// Temporaries of an earlier version of the tools: NAME.tmpXXXXXX.
bool is_legacy_temporary_of(std::string_view name, std::string_view target) {
    // For the target "a.txt" the prefix "a.txt.tmp" has 9 characters, so a name of 15 that begins
    // with it matches.
    const std::string prefix = std::string(target) + ".tmp";
    return name.size() == prefix.size() + random_part && name.substr(0, prefix.size()) == prefix;
}

// The temporaries this run has open, for the signal handler to remove. A
// slot holds a path from malloc, or null.
constexpr size_t max_live = 1024;
// Atomic because the handler reads the slots at a moment of the signal's choosing; static storage
// starts them all as null.
std::atomic<char*> live[max_live];

// Keeps to calls that are allowed in a signal handler, so the paths are not freed: free() might be
// interrupted halfway by this very signal.
extern "C" void remove_live_and_end(int sig) {
    for (std::atomic<char*>& slot : live)
        if (char* p = slot.load()) unlink(p);
    // The signal is blocked while its own handler runs. Restoring the default action and
    // unblocking it lets raise() end the process by that signal, so that the parent sees the true
    // cause.
    signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
}

// Shared by the handlers and SignalsHeld. A signal that is handled but not held could break into a
// change of `live`. SIGKILL cannot be caught, so what it leaves is removed by a later sweep.
constexpr int cleanup_signals[] = {SIGINT, SIGTERM, SIGHUP};

void install_handlers() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    for (int sig : cleanup_signals) {
        struct sigaction now;
        if (sigaction(sig, nullptr, &now) != 0 || now.sa_handler != SIG_DFL) continue;  // ignored, or the caller's
        struct sigaction act {};
        act.sa_handler = remove_live_and_end;
        sigemptyset(&act.sa_mask);
        // With the others blocked too, a second signal cannot start the handler inside the first.
        for (int other : cleanup_signals) sigaddset(&act.sa_mask, other);
        sigaction(sig, &act, nullptr);
    }
}

// Call with the signals held.
bool register_live(const std::string& path) {
    install_handlers();
    for (std::atomic<char*>& slot : live) {
        if (slot.load()) continue;
        // The copy is complete before it is stored, so the handler finds either null or a whole
        // path. With no memory or no free slot the result is false and stage() gives up.
        char* copy = strdup(path.c_str());
        if (!copy) return false;
        slot.store(copy);
        return true;
    }
    return false;
}

void unregister_live(const std::string& path) {
    for (std::atomic<char*>& slot : live) {
        char* p = slot.load();
        if (p && path == p) {
            // Emptied before the free, so that no slot ever points to freed memory.
            slot.store(nullptr);
            std::free(p);
            return;
        }
    }
}

// Removes `path` if no live run holds its lock. A writer checks, once it
// holds the lock, that its temporary still has a name (see stage()).
void remove_if_stale(const fs::path& path) {
    // O_NOFOLLOW refuses a link of that name, and O_NONBLOCK keeps a FIFO from stalling the sweep.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    struct stat held, named;
    // A live writer's lock makes the non-blocking flock fail. That holds for this run's own
    // temporaries as well, since flock tells separately opened descriptors apart. After the lock,
    // device and inode are compared, because the name may have passed to another file since the
    // open; only the file that is locked here may be unlinked.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &held) == 0 && lstat(path.c_str(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino && S_ISREG(named.st_mode))
        unlink(path.c_str());
    close(fd);
}

fs::path folder_of(const fs::path& file) {
    // A bare file name has an empty parent, which open() would not accept as the current folder.
    return file.parent_path().empty() ? fs::path(".") : file.parent_path();
}

// --- the fault hook ------------------------------------------------------------

struct Fault {
    std::string action, step;
    // `at` is the visit on which to act, `seen` the visits to `step` so far.
    long at = 0;
    long seen = 0;
};

Fault* planned_fault() {
    // Parsed at the first call and kept for the whole run, so that `seen` counts across all
    // callers.
    static Fault* fault = []() -> Fault* {
        const char* spec = std::getenv("TXC_FAULT");
        if (!spec) return nullptr;
        const std::string s = spec;
        // In "fail:write:2" the colons are at 4 and 10, so the step is the 5 characters from 5,
        // "write", and the count is 2. Without a second colon there is no fault.
        const size_t a = s.find(':'), b = a == std::string::npos ? a : s.find(':', a + 1);
        if (b == std::string::npos) return nullptr;
        return new Fault{s.substr(0, a), s.substr(a + 1, b - a - 1), std::atol(s.c_str() + b + 1)};
    }();
    return fault;
}

}  // namespace

bool fault_at(std::string_view step) {
    Fault* f = planned_fault();
    // The order of the tests matters: `seen` grows only when the step matches. With a count of 2
    // the first visit makes it 1 and passes, the second acts, and later ones pass again. A count
    // of 0 never acts.
    if (!f || f->step != step || ++f->seen != f->at) return false;
    if (f->action == "fail") {
        // Callers build their message from errno, as after a real failed call.
        errno = ENOSPC;
        return true;
    }
    const int sig = f->action == "kill"   ? SIGKILL
                    : f->action == "int"  ? SIGINT
                    : f->action == "term" ? SIGTERM
                    : f->action == "hup"  ? SIGHUP
                                          : 0;
    if (f->action == "kill-group") kill(0, SIGKILL);  // the run and whatever started it, as a power cut
    // commit() calls this with the signals held, so there SIGINT, SIGTERM and SIGHUP stay pending
    // until the hold ends, while SIGKILL acts at once.
    if (sig) raise(sig);
    return false;
}

bool read_file(const fs::path& path, std::string& content, std::string& problem) {
    content.clear();
    // Not blocking: a FIFO in place of the file is refused, not waited on.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        problem = error_text(errno);
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) problem = error_text(errno);
    else if (!S_ISREG(st.st_mode)) problem = not_regular(st.st_mode);
    else if (static_cast<std::uintmax_t>(st.st_size) > max_input_bytes)
        problem = "it is larger than " + size_limit_text();
    else {
        // The result is read from `problem` being empty, so text left by an earlier call must go.
        problem.clear();
        // One byte more than fstat said, to see the end in one go; a file
        // that grows meanwhile is read on, up to the limit.
        content.resize(static_cast<size_t>(st.st_size) + 1);
        size_t done = 0;
        for (;;) {
            // A full buffer means that more may follow. It grows by 64 KiB at a time, but to no
            // more than one byte over the limit, which is enough to prove the file too large. A
            // steady file of 10 bytes gets a buffer of 11: one read gives 10, the next gives 0 and
            // ends the loop.
            if (done == content.size()) {
                if (content.size() > max_input_bytes) break;
                content.resize(std::min<std::uintmax_t>(max_input_bytes + 1, content.size() + 65536));
            }
            const ssize_t n = read(fd, content.data() + done, content.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                problem = error_text(errno);
                break;
            }
            if (n == 0) break;
            done += static_cast<size_t>(n);
        }
        content.resize(done);
        if (problem.empty() && done > max_input_bytes) problem = "it is larger than " + size_limit_text();
    }
    close(fd);
    // A failed read hands over nothing, not even the part that was read.
    if (!problem.empty()) content.clear();
    return problem.empty();
}

bool read_file(const fs::path& path, std::string& content) {
    std::string problem;
    return read_file(path, content, problem);
}

fs::path write_target(const fs::path& path, std::string& problem) {
    fs::path p = path;
    // The bound ends a cycle of links, which would otherwise be followed for ever.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        // The chain ends at the first name that is not a link or does not exist, so a dangling
        // link yields the file it would create.
        if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
        std::error_code ec;
        const fs::path next = fs::read_symlink(p, ec);
        if (ec) {
            problem = "cannot follow the link " + p.string() + ": " + ec.message();
            return {};
        }
        // A relative link counts from the folder of the link: "a/b" holding "../c" leads to
        // "a/../c".
        p = next.is_absolute() ? next : p.parent_path() / next;
    }
    problem = "cannot follow the link " + path.string() + ": too many levels of links";
    return {};
}

std::string check_replaceable(const fs::path& path) {
    struct stat st;
    // A file that does not exist yet has nothing to protect; any other failure is a refusal.
    if (stat(path.c_str(), &st) != 0) return errno == ENOENT ? std::string() : error_text(errno);
    if (!S_ISREG(st.st_mode)) return not_regular(st.st_mode);
    if (access(path.c_str(), W_OK) != 0) return "you may not write the file: " + error_text(errno);
    // access() lets root write even to a file of mode 0444, so the write bits are tested on their
    // own.
    if ((st.st_mode & 0222) == 0) return "the file is read-only (it has no write permission); it is left as it was";
    // A rename changes one name only; the other names would go on leading to the old content.
    if (st.st_nlink > 1)
        return "the file has " + std::to_string(st.st_nlink) +
               " hard links, which replacing it would part; write a copy of it, or remove its other links first";
    return {};
}

// --- staged files ----------------------------------------------------------------

std::optional<StagedFile> StagedFile::stage(const fs::path& path, std::string_view content, std::string& problem,
                                            bool sweep) {
    // Once fd_ is set, each early return destroys `f`, whose destructor removes the temporary; the
    // error paths after the loop need no cleanup of their own.
    StagedFile f;
    f.target_ = write_target(path, problem);
    if (f.target_.empty()) return std::nullopt;
    if (std::string refusal = check_replaceable(f.target_); !refusal.empty()) {
        problem = f.target_.string() + ": " + refusal;
        return std::nullopt;
    }
    // The temporary must lie in the target's own folder, since rename() cannot move a file across
    // file systems.
    const fs::path dir = folder_of(f.target_);
    const std::string name = f.target_.filename().string();
    if (sweep) remove_stale_temporaries(dir, name);

    struct stat old;
    const bool exists = stat(f.target_.c_str(), &old) == 0;
    // Ends when a locked temporary is registered. Attempts 0 to 9 may be repeated, and the failure
    // of the eleventh is reported.
    for (int attempt = 0; f.fd_ < 0; ++attempt) {
        std::string tmp = (dir / ("." + name + std::string(temporary_mark) + "XXXXXX")).string();
        // Held from before the creation until the path is registered; a signal in between would
        // leave a temporary that the handler does not know.
        SignalsHeld held;
        const int fd = mkostemp(tmp.data(), O_CLOEXEC);
        if (fd < 0) {
            problem = "cannot create a temporary file beside " + f.target_.string() + ": " + error_text(errno);
            return std::nullopt;
        }
        struct stat st;
        // Another run's sweep may have taken the new file for a stale one
        // before it was locked: then it has no name any more; try again.
        if (flock(fd, LOCK_EX) != 0 || fstat(fd, &st) != 0 || st.st_nlink == 0) {
            close(fd);
            if (attempt < 10) continue;
            problem = "cannot lock a temporary file beside " + f.target_.string();
            return std::nullopt;
        }
        if (!register_live(tmp)) {
            unlink(tmp.c_str());
            close(fd);
            problem = "too many files open for writing at once";
            return std::nullopt;
        }
        f.fd_ = fd;
        f.temporary_ = tmp;
    }

    const std::string tmp = f.temporary_.string();
    // The owner is set before the mode, because a change of owner can clear the set-user-ID and
    // set-group-ID bits that fchmod then restores.
    if (exists) {
        struct stat st;
        if (fstat(f.fd_, &st) == 0 && (st.st_uid != old.st_uid || st.st_gid != old.st_gid) &&
            fchown(f.fd_, old.st_uid, old.st_gid) != 0) {
            problem = "cannot keep the owner of " + f.target_.string() + " (user " + std::to_string(old.st_uid) +
                      ", group " + std::to_string(old.st_gid) + "): " + error_text(errno) + "; it is left as it was";
            return std::nullopt;
        }
        fchmod(f.fd_, old.st_mode & 07777);
    } else {
        // The umask can be read only by setting it, so it is put back at once. mkostemp creates
        // the file with mode 0600; a new file should get the usual mode, with a mask of 022 that
        // is 0644.
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(f.fd_, 0666 & ~mask);
    }

    if (fault_at("write")) {
        problem = "cannot write " + tmp + ": " + error_text(errno);
        return std::nullopt;
    }
    for (size_t done = 0; done < content.size();) {
        const ssize_t n = write(f.fd_, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write may take fewer bytes than offered, and the loop goes on from `done`. A result of
        // 0 is treated as a full disk, since repeating it might never end.
        if (n <= 0) {
            problem = "cannot write " + tmp + ": " + error_text(n < 0 ? errno : ENOSPC);
            return std::nullopt;
        }
        done += static_cast<size_t>(n);
    }
    // Flushed before any rename; otherwise a crash could leave the target's name on content that
    // never reached the disk.
    if (fsync(f.fd_) != 0) {
        problem = "cannot flush " + tmp + ": " + error_text(errno);
        return std::nullopt;
    }
    return f;
}

// fd_ alone says whether an object still has a temporary to look after. Setting it to -1 keeps the
// moved-from object's destructor from removing the file that the new one holds.
StagedFile::StagedFile(StagedFile&& other) noexcept
    : target_(std::move(other.target_)), temporary_(std::move(other.temporary_)), fd_(other.fd_) {
    other.fd_ = -1;
}

StagedFile::~StagedFile() {
    discard();
}

// Does nothing after commit() or keep(), which leave fd_ at -1. The unlink comes before the close,
// because closing gives up the lock.
void StagedFile::discard() {
    if (fd_ < 0) return;
    SignalsHeld held;
    unlink(temporary_.c_str());
    unregister_live(temporary_.string());
    close(fd_);
    fd_ = -1;
}

// When it fails, fd_ stays open: the destructor then removes the temporary, unless the caller
// calls keep() first, as write_files_together() does.
std::string StagedFile::commit() {
    if (fd_ < 0) return "nothing to put in place of " + target_.string();
    SignalsHeld held;
    if (fault_at("rename")) return "cannot replace " + target_.string() + ": " + error_text(errno);
    if (rename(temporary_.c_str(), target_.c_str()) != 0)
        return "cannot replace " + target_.string() + ": " + error_text(errno);
    unregister_live(temporary_.string());
    close(fd_);
    fd_ = -1;
    return {};
}

// Takes the path out of `live` without unlinking it, so neither the handler nor the destructor
// removes the file. Closing drops the lock as well; from then on only the journal in the folder
// stops a sweep from taking it for stale.
void StagedFile::keep() {
    if (fd_ < 0) return;
    SignalsHeld held;
    unregister_live(temporary_.string());
    close(fd_);
    fd_ = -1;
}

namespace {

constexpr const char* journal_name = ".txc-journal";
constexpr std::string_view journal_head = "txc journal: temporary, then target, a line each\n";
// Marks a journal as whole; finish_interrupted_writes() refuses one that does not end with it.
constexpr std::string_view journal_end = "end\n";

// A path as the journal in `dir` names it: below `dir` if it lies there, so
// that a moved folder keeps a journal that holds; else absolute.
std::string journal_path_of(const fs::path& dir, const fs::path& path) {
    // With `dir` "c", "c/de/x" becomes "de/x", while "d/x" would need a leading ".." and is
    // written as an absolute path.
    const fs::path below = path.lexically_relative(dir);
    if (!below.empty() && *below.begin() != ".." && below.is_relative()) return below.string();
    return fs::absolute(path).string();
}

// Whether `temporary` is one that staging `target` makes: beside it, and
// named after it. A journal naming anything else is not the tools'.
bool is_temporary_of(const fs::path& temporary, const fs::path& target) {
    // For the target "a.txt" the temporary ".a.txt.txc-tmp-Ab12Cd" fits: 6 characters of `own`, 9
    // of the mark and 6 random ones make 21.
    const std::string name = temporary.filename().string(), own = "." + target.filename().string();
    return temporary.parent_path() == target.parent_path() && is_temporary_name(name) &&
           name.size() == own.size() + temporary_mark.size() + random_part && name.compare(0, own.size(), own) == 0;
}

}  // namespace

std::string write_files_together(const fs::path& dir, const std::vector<std::pair<fs::path, std::string>>& files) {
    std::vector<StagedFile> staged;
    std::string problem;
    remove_stale_temporaries(dir);
    for (const auto& [path, content] : files) {
        // Group files in the swept folder need no sweep each (a catalog may hold thousands).
        std::string ignored;
        // Compared as text, so another spelling of `dir` costs only an extra sweep. The problem is
        // ignored here because stage() follows the links again and reports it.
        const bool swept = folder_of(write_target(path, ignored)) == dir;
        auto f = StagedFile::stage(path, content, problem, !swept);
        // Returning here destroys `staged`, which removes the temporaries made so far; no target
        // has been touched yet.
        if (!f) return problem;
        staged.push_back(std::move(*f));
    }
    if (staged.empty()) return {};
    std::string journal(journal_head);
    for (const StagedFile& f : staged) {
        const std::string tmp = journal_path_of(dir, f.temporary()), target = journal_path_of(dir, f.target());
        // The journal has one path a line, so a line feed within a path would put the later pairs
        // out of step.
        if (tmp.find('\n') != std::string::npos || target.find('\n') != std::string::npos)
            return "cannot write " + f.target().string() + ": its path holds a line feed";
        journal += tmp + "\n" + target + "\n";
    }
    journal += journal_end;
    // From the journal on, a signal waits until every file is in place.
    SignalsHeld held;
    const fs::path journal_path = dir / journal_name;
    // Must come after all staging and before the first rename: a journal on disk then vouches that
    // each temporary it names was fully written and flushed.
    problem = write_file_atomically(journal_path, journal);
    if (!problem.empty()) return problem;
    for (StagedFile& f : staged) {
        // After the first failure the remaining renames are not tried. All temporaries still there
        // are kept along with the journal, so that the next run can complete the set.
        if (!problem.empty()) f.keep();
        else if (std::string failed = f.commit(); !failed.empty()) {
            problem = failed + "; the next run finishes the writes";
            f.keep();
        }
    }
    if (!problem.empty()) return problem;
    // The renames must be durable before the journal goes; a crash could otherwise lose some of
    // them with nothing left to repeat them from.
    for (const StagedFile& f : staged)
        if (problem.empty()) problem = sync_folder(folder_of(f.target()));
    if (problem.empty() && unlink(journal_path.c_str()) != 0)
        problem = "cannot remove " + journal_path.string() + ": " + error_text(errno);
    if (problem.empty()) problem = sync_folder(dir);
    return problem;
}

std::string finish_interrupted_writes(const fs::path& dir) {
    const fs::path journal_path = dir / journal_name;
    std::string journal, problem;
    if (!read_file(journal_path, journal, problem)) {
        struct stat st;
        // read_file() gives only a text, so lstat() asks whether the journal is simply absent, the
        // usual case, in which there is nothing to finish.
        return lstat(journal_path.c_str(), &st) != 0 && errno == ENOENT
                   ? std::string()
                   : "cannot read " + journal_path.string() + ": " + problem;
    }
    const std::string broken = journal_path.string() + " is not a journal of the tools; it is left as it is";
    if (journal.substr(0, journal_head.size()) != journal_head || journal.size() < journal_end.size() ||
        journal.substr(journal.size() - journal_end.size()) != journal_end)
        return broken;
    std::vector<std::string> lines;
    const std::string_view body =
        std::string_view(journal).substr(journal_head.size(), journal.size() - journal_head.size() - journal_end.size());
    for (size_t pos = 0; pos < body.size();) {
        const size_t nl = body.find('\n', pos);
        lines.emplace_back(body.substr(pos, nl - pos));
        pos = nl + 1;
    }
    // Temporaries and targets alternate, so an odd number of lines cannot be a whole set.
    if (lines.size() % 2) return broken;
    std::vector<fs::path> paths;
    // Relative lines count from `dir`, the way journal_path_of() wrote them, even if the folder
    // has moved since.
    for (const std::string& line : lines) paths.push_back(fs::path(line).is_absolute() ? fs::path(line) : dir / line);
    // All pairs are checked before the first rename, so a journal that names foreign files changes
    // nothing.
    for (size_t i = 0; i < paths.size(); i += 2)
        if (!is_temporary_of(paths[i], paths[i + 1])) return broken;
    {
        SignalsHeld held;
        for (size_t i = 0; i < paths.size(); i += 2) {
            struct stat st;
            if (lstat(paths[i].c_str(), &st) != 0) continue;  // renamed already
            // A failure leaves the journal in place. The next run can start over, as pairs already
            // renamed are skipped.
            if (rename(paths[i].c_str(), paths[i + 1].c_str()) != 0)
                return "cannot finish the writes of an interrupted run: cannot replace " + paths[i + 1].string() +
                       ": " + error_text(errno);
        }
    }
    // The odd entries are the targets. As in write_files_together(), their folders are flushed
    // before the journal is removed.
    for (size_t i = 1; i < paths.size() && problem.empty(); i += 2) problem = sync_folder(folder_of(paths[i]));
    if (problem.empty() && unlink(journal_path.c_str()) != 0)
        problem = "cannot remove " + journal_path.string() + ": " + error_text(errno);
    if (problem.empty()) problem = sync_folder(dir);
    return problem;
}

std::string write_file_atomically(const fs::path& path, std::string_view content) {
    std::string problem;
    auto staged = StagedFile::stage(path, content, problem);
    if (!staged) return problem;
    problem = staged->commit();
    // The folder of the resolved target, which differs from that of `path` when `path` is a link
    // to another folder.
    if (problem.empty()) problem = sync_folder(folder_of(staged->target()));
    return problem;
}

bool is_temporary_name(std::string_view name) {
    // Searched from the end, so a target whose own name holds the mark still works. In
    // ".a.txt.txc-tmp-Ab12Cd" the mark is at 6, and 6 + 9 + 6 is the full length of 21. A position
    // of 1 would mean an empty target name and is refused.
    const size_t at = name.rfind(temporary_mark);
    return !name.empty() && name[0] == '.' && at != std::string_view::npos && at > 1 &&
           name.size() == at + temporary_mark.size() + random_part;
}

void remove_stale_temporaries(const fs::path& dir, std::string_view target) {
    // The temporaries of an unfinished set of writes are the new files.
    struct stat st;
    if (lstat((dir / journal_name).c_str(), &st) == 0) return;
    const std::string own = target.empty() ? std::string() : "." + std::string(target) + std::string(temporary_mark);
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    // Names are gathered first and removed after closedir(), so that the folder does not change
    // while it is being read.
    std::vector<std::string> candidates;
    while (const dirent* e = readdir(d)) {
        const std::string_view name = e->d_name;
        // Without a target only the present form of name is swept; the older one can be recognised
        // only by the target it belongs to.
        if (target.empty() ? is_temporary_name(name)
                           : (is_temporary_name(name) && name.substr(0, own.size()) == own) ||
                                 is_legacy_temporary_of(name, target))
            candidates.emplace_back(name);
    }
    closedir(d);
    for (const std::string& name : candidates) remove_if_stale(dir / name);
}

std::string sync_folder(const fs::path& dir) {
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return "cannot open the folder " + dir.string() + ": " + error_text(errno);
    std::string problem;
    // EINVAL means that the file system cannot flush a folder, which is not counted as a failure.
    if (fsync(fd) != 0 && errno != EINVAL)
        problem = "cannot flush the folder " + dir.string() + ": " + error_text(errno);
    close(fd);
    return problem;
}

// --- locks -------------------------------------------------------------------

namespace {

// Takes the lock on `fd`, saying so when another run holds it first.
bool lock_waiting(int fd, const std::string& what) {
    // Tried without waiting first, so that the message appears only when there really is a wait.
    // The blocking call after it is repeated when a signal interrupts it.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK) return false;
    std::fprintf(stderr, "%s: waiting for another run to finish with %s\n", program_invocation_short_name, what.c_str());
    while (flock(fd, LOCK_EX) != 0)
        if (errno != EINTR) return false;
    return true;
}

}  // namespace

std::optional<FileLock> FileLock::folder(const fs::path& dir, std::string& problem) {
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        problem = "cannot open the folder " + dir.string() + ": " + error_text(errno);
        return std::nullopt;
    }
    if (!lock_waiting(fd, dir.string())) {
        problem = "cannot lock the folder " + dir.string() + ": " + error_text(errno);
        close(fd);
        return std::nullopt;
    }
    return FileLock(fd);
}

std::optional<FileLock> FileLock::file(const fs::path& path, std::string& problem) {
    // A flock belongs to the inode and not to the name, and commit() gives the name a new inode. A
    // lock won after a wait may thus be on a file already replaced, so each round opens the name
    // afresh.
    for (;;) {
        const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            problem = "cannot read the file: " + error_text(errno);
            return std::nullopt;
        }
        struct stat held, named;
        if (fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
            problem = "cannot read the file: " + (fstat(fd, &held) != 0 ? error_text(errno) : not_regular(held.st_mode));
            close(fd);
            return std::nullopt;
        }
        if (!lock_waiting(fd, path.string())) {
            problem = "cannot lock " + path.string() + ": " + error_text(errno);
            close(fd);
            return std::nullopt;
        }
        // Replaced by the run that held the lock: lock the new file.
        if (stat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino)
            return FileLock(fd);
        close(fd);
    }
}

// Closing the descriptor releases the lock; a moved-from lock holds -1 and releases nothing.
FileLock::~FileLock() {
    if (fd_ >= 0) close(fd_);
}

SignalsHeld::SignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : cleanup_signals) sigaddset(&set, sig);
    sigprocmask(SIG_BLOCK, &set, &saved_);
}

SignalsHeld::~SignalsHeld() {
    // Puts back the saved mask instead of unblocking, so holds can nest: the one in commit() ends
    // without ending the outer one of write_files_together().
    sigprocmask(SIG_SETMASK, &saved_, nullptr);
}

}  // namespace txc
