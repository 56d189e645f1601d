// What the fault tests share: a tool run as a child process, with faults
// injected through TXC_FAULT and its output caught in a file; scratch folders
// and their files; and the tools' temporaries and journals found below a folder.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/atomic_file.h"

extern char** environ;

namespace txc::faults {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

inline std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void put(const fs::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

// Every file below `dir` by its path below it, with its bytes.
inline Files snapshot(const fs::path& dir) {
    Files files;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) files[fs::relative(e.path(), dir).string()] = slurp(e.path());
    return files;
}

// The tools' temporaries and journals below `dir`.
inline std::vector<std::string> leftovers(const fs::path& dir) {
    std::vector<std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (is_temporary_name(name) || name == ".txc-journal" || name.find(".tmp") != std::string::npos)
            found.push_back(fs::relative(e.path(), dir).string());
    }
    return found;
}

class Scratch {
public:
    Scratch() {
        char tmpl[] = "/tmp/txc-faults-XXXXXX";
        root_ = mkdtemp(tmpl);
    }
    ~Scratch() { fs::remove_all(root_); }
    const fs::path& path() const { return root_; }

private:
    fs::path root_;
};

// A started tool: its process, and where its output goes.
struct Started {
    pid_t pid = -1;
    fs::path out;
};

// Starts `args` with `env` added ("NAME=value"), output to `out`.
inline Started start(const std::vector<std::string>& args, const fs::path& out,
                     const std::vector<std::string>& env = {}) {
    std::vector<char*> argv, envp;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (char** e = environ; *e; ++e)
        if (std::string_view(*e).substr(0, 10) != "TXC_FAULT=") envp.push_back(*e);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    Started s{-1, out};
    if (posix_spawn(&s.pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) s.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return s;
}

struct Result {
    int status = -1;  // the exit status, or 128 + the signal that ended the run
    std::string output;
};

inline Result wait_for(const Started& s) {
    Result r;
    int raw = 0;
    if (s.pid > 0 && waitpid(s.pid, &raw, 0) == s.pid)
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : -1;
    r.output = slurp(s.out);
    fs::remove(s.out);
    return r;
}

inline Result run(const std::vector<std::string>& args, const fs::path& scratch,
                  const std::vector<std::string>& env = {}) {
    return wait_for(start(args, scratch / "run.out", env));
}

}  // namespace txc::faults
