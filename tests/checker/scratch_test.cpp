// The tools that read a broken catalog leave every file around it as it
// was. Each run happens in a private mount namespace whose /tmp is a fresh
// file system that holds the catalogs and a few bystanders, so that a tool
// that removed more than it should (a scratch folder under /tmp named after
// the catalog ".." would be /tmp itself) harms nothing outside the test.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "source/source.h"

namespace {

std::string quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs `script` with sh in a private mount namespace with a fresh /tmp:
// its standard output and exit status, or status -1 when no such namespace
// can be made here.
struct ShellRun {
    std::string out;
    int status = -1;
};

// The tools may themselves lie below /tmp (a build in a scratch clone): the
// old /tmp stays visible at /mnt, and `outside` gives a tool's path there.
std::string outside(const std::string& path) {
    return path.rfind("/tmp/", 0) == 0 ? "/mnt/" + path.substr(5) : path;
}

ShellRun in_private_tmp(const std::string& script) {
    const std::string command =
        "unshare --mount --map-root-user sh -c " +
        quoted("mount --bind /tmp /mnt || exit 97\nmount -t tmpfs scratch /tmp || exit 97\n" + script) + " 2>/dev/null";
    ShellRun run;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return run;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) run.out.append(buf, n);
    const int status = pclose(p);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string header(const std::string& name) {
    char tag[16];
    std::snprintf(tag, sizeof tag, "0x%08X", static_cast<unsigned>(txc::catalog_tag(name)));
    return "name \"" + name + "\"\ntag " + tag +
           "\nbuild_date \"Aug  9 2016\"\nbuild_time 1470764759\nfile_time 1470764764\n"
           "build_unit \"coremsg\"\narea_path \"/zor/wky/kel-v930m2\"\n";
}

// A tree under the private /tmp: a catalog folder cat/ whose header says
// name "..", with a sub-folder and a group file with an error, a French
// catalog, and bystanders beside and above them. Then a listing of every
// file with its bytes, the tool's run, and the listing again.
std::string scenario(const std::string& tool_command) {
    // clang-format off
    return "set -u\n"
           "mkdir -p /tmp/test /tmp/root/catalogs/cat/sub /tmp/root/catalogs/txc004fr /tmp/other\n"
           "echo bystander > /tmp/bystander\n"
           "echo bystander > /tmp/other/file\n"
           "echo bystander > /tmp/root/catalogs/cat/sub/file\n"
           "printf '%s' " + quoted(header("..")) + " > /tmp/root/catalogs/cat/catalog.txt\n"
           "printf 'group 54\\n1 The list is empty.\\n' > /tmp/root/catalogs/cat/054.txt\n"
           "printf 'group 55\\n1 An unknown escape \\\\q.\\n' > /tmp/root/catalogs/cat/055.txt\n"
           "printf '%s' " + quoted(header("txc004fr")) + " > /tmp/root/catalogs/txc004fr/catalog.txt\n"
           "printf 'group 54\\n1 La liste est vide.\\n' > /tmp/root/catalogs/txc004fr/054.txt\n"
           ": > /tmp/root/empty.po\n"
           // every path but the test's own, each file followed by its bytes
           "list() { find /tmp -path /tmp/test -prune -o -print | sort | "
           "while read -r f; do echo \"$f\"; if [ -f \"$f\" ]; then cat \"$f\"; fi; done; }\n"
           "list > /tmp/test/before\n"
           "cd /tmp/root\n" +
           tool_command + " >/dev/null 2>/tmp/test/err\n"
           "echo \"exit $?\"\n"
           "cat /tmp/test/err 2>/dev/null\n"
           "list > /tmp/test/after 2>/dev/null || { echo 'the private /tmp is gone'; exit 0; }\n"
           "if cmp -s /tmp/test/before /tmp/test/after; then echo unchanged; else echo changed; "
           "diff /tmp/test/before /tmp/test/after; fi\n";
    // clang-format on
}

struct ScratchCase {
    const char* what;
    std::string command;  // run from /tmp/root
    const char* message;  // one of its diagnostics
};

void PrintTo(const ScratchCase& c, std::ostream* os) {
    *os << c.what;
}

class BrokenCatalogThroughDots : public ::testing::TestWithParam<ScratchCase> {};

TEST_P(BrokenCatalogThroughDots, LeavesEverythingAroundItUntouched) {
    if (in_private_tmp("exit 0").status != 0)
        GTEST_SKIP() << "no private mount namespace here (unshare --mount --map-root-user failed)";
    const ScratchCase& c = GetParam();
    const ShellRun run = in_private_tmp(scenario(c.command));
    EXPECT_NE(run.out.find("exit 1\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\nunchanged\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(c.message), std::string::npos) << run.out;
}

const ScratchCase scratch_cases[] = {
    {"txccat lint", outside(TXCCAT) + " lint --data /tmp/root catalogs/cat/sub/..",
     "catalogs/cat/sub/../catalog.txt:1: error: name '..' differs from the folder name 'cat'"},
    {"txccat lint of a broken group file", outside(TXCCAT) + " lint --data /tmp/root catalogs/cat/sub/..",
     "catalogs/cat/sub/../055.txt:2: error: column 21: unknown escape '\\q'"},
    {"txccat stats", outside(TXCCAT) + " stats --data /tmp/root catalogs/cat/sub/..",
     "name '..' differs from the folder name 'cat'"},
    {"txcpo import against such an English folder",
     outside(TXCPO) + " import --data /tmp/root empty.po catalogs/txc004fr catalogs/cat/sub/..",
     "name '..' differs from the folder name 'cat'"},
};

INSTANTIATE_TEST_SUITE_P(All, BrokenCatalogThroughDots, ::testing::ValuesIn(scratch_cases),
                         [](const ::testing::TestParamInfo<ScratchCase>& info) {
                             std::string name;
                             for (const char* p = info.param.what; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

}  // namespace
