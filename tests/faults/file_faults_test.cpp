// The tools under faults: inputs that are not regular files, runs killed or
// signalled at chosen steps (through the tools' TXC_FAULT hook), injected
// write errors, two runs started together on one target, and targets that
// are read-only, owned by another user, linked or hard-linked.
//
// After every fault the targets are all old or all new, and once a tool has
// run again no temporary file is left.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/atomic_file.h"
#include "source/stamp_time.h"
#include "tests/checker/catalog_tree.h"

extern char** environ;

namespace txc {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void put(const fs::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

// Every file below `dir` by its path below it, with its bytes.
Files snapshot(const fs::path& dir) {
    Files files;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) files[fs::relative(e.path(), dir).string()] = slurp(e.path());
    return files;
}

// The tools' temporaries and journals below `dir`.
std::vector<std::string> leftovers(const fs::path& dir) {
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
Started start(const std::vector<std::string>& args, const fs::path& out, const std::vector<std::string>& env = {}) {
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

Result wait_for(const Started& s) {
    Result r;
    int raw = 0;
    if (s.pid > 0 && waitpid(s.pid, &raw, 0) == s.pid)
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : -1;
    r.output = slurp(s.out);
    fs::remove(s.out);
    return r;
}

Result run(const std::vector<std::string>& args, const fs::path& scratch, const std::vector<std::string>& env = {}) {
    return wait_for(start(args, scratch / "run.out", env));
}

const char* signal_name(int status) {
    switch (status - 128) {
        case SIGKILL: return "SIGKILL";
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        case SIGHUP: return "SIGHUP";
    }
    return "no signal";
}

// --- inputs ---------------------------------------------------------------------

// A FIFO, a link to an endless device, a folder: refused at once, whatever
// reads them.
TEST(Inputs, ReadFileRefusesWhatIsNotARegularFileOrTooLarge) {
    Scratch s;
    const fs::path fifo = s.path() / "fifo", zero = s.path() / "zero", dir = s.path() / "dir",
                   large = s.path() / "large", plain = s.path() / "plain";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    fs::create_symlink("/dev/zero", zero);
    fs::create_directory(dir);
    {
        std::ofstream(large, std::ios::binary).put('x');
        fs::resize_file(large, max_input_bytes + 1);  // sparse
    }
    put(plain, "four");
    const struct {
        fs::path path;
        const char* problem;
    } cases[] = {
        {fifo, "it is a FIFO, not a regular file"},
        {zero, "it is a device, not a regular file"},
        {dir, "it is a folder, not a file"},
        {large, "it is larger than 256 MiB"},
        {s.path() / "missing", "No such file or directory"},
    };
    for (const auto& c : cases) {
        std::string content = "old", problem;
        EXPECT_FALSE(read_file(c.path, content, problem)) << c.path;
        EXPECT_EQ(problem, c.problem) << c.path;
        EXPECT_EQ(content, "") << c.path;
    }
    std::string content, problem;
    EXPECT_TRUE(read_file(plain, content, problem)) << problem;
    EXPECT_EQ(content, "four");
}

TEST(Inputs, EveryToolRefusesAFifoOrADeviceInPlaceOfAnInput) {
    Scratch s;
    cat::test::CatalogTree tree(cat::test::base_tree());
    const fs::path fifo = s.path() / "fifo.po", zero = s.path() / "zero.po";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    fs::create_symlink("/dev/zero", zero);
    // A catalog whose header is a FIFO, and one whose header is /dev/zero.
    const fs::path fifo_cat = s.path() / "fifo" / "txc999xx", zero_cat = s.path() / "zero" / "txc999xx";
    fs::create_directories(fifo_cat);
    fs::create_directories(zero_cat);
    ASSERT_EQ(mkfifo((fifo_cat / "catalog.txt").c_str(), 0644), 0);
    fs::create_symlink("/dev/zero", zero_cat / "catalog.txt");
    const std::string fr = tree.catalog("txc004fr").string(), en = tree.catalog("txc004en").string();
    const std::vector<std::vector<std::string>> runs = {
        {TXCSLOT, fifo.string(), "show"},
        {TXCSLOT, zero.string(), "set", "hotfix", "1"},
        {TXCPO, "import", "--data", tree.data().string(), fifo.string(), fr, en},
        {TXCPO, "import", "--data", tree.data().string(), zero.string(), fr, en},
        {TXCBUILD, fifo_cat.string(), "--out-dir", (s.path() / "out1").string()},
        {TXCBUILD, zero_cat.string(), "--out-dir", (s.path() / "out2").string()},
        {TXCVER, fifo_cat.string(), "--out", (s.path() / "v1.bin").string()},
        {TXCVER, zero_cat.string(), "--out", (s.path() / "v2.bin").string()},
    };
    for (const auto& args : runs) {
        std::vector<std::string> timed = {"/usr/bin/timeout", "20"};
        timed.insert(timed.end(), args.begin(), args.end());
        const Result r = run(timed, s.path());
        SCOPED_TRACE(args[0] + " " + args[1] + " " + args[2]);
        EXPECT_NE(r.status, 124) << "still reading after 20 s";
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_NE(r.output.find("error: "), std::string::npos) << r.output;
    }
    EXPECT_FALSE(fs::exists(s.path() / "v1.bin"));
    EXPECT_FALSE(fs::exists(s.path() / "out1" / "catalog_data.obj"));
}

// --- the stamp time ---------------------------------------------------------------

TEST(StampTime, OnlyDecimalDigitsUpToTheLimit) {
    // clang-format off
    const struct {
        const char* text;
        std::optional<uint32_t> value;
    } cases[] = {
        {"0", 0u},          {"1470764759", 1470764759u}, {"4294967290", 4294967290u},
        {"", std::nullopt}, {"+5", std::nullopt},        {" 5", std::nullopt},
        {"5 ", std::nullopt}, {"-1", std::nullopt},      {"0x10", std::nullopt},
        {"4294967291", std::nullopt}, {"18446744073709551621", std::nullopt}, {"1e3", std::nullopt},
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(parse_stamp_time(c.text), c.value) << '"' << c.text << '"';
    EXPECT_EQ(max_stamp_time + 5u, 0xFFFFFFFFu);
}

TEST(StampTime, TxcbuildAndTxcverRefuseWhatIsNotADecimalTime) {
    Scratch s;
    const std::string source = std::string(TXC_SOURCE_DIR) + "/catalogs/txc163en";
    for (const char* tool : {TXCBUILD, TXCVER}) {
        for (const char* bad : {"", "+5", " 5", "-1", "4294967291"}) {
            std::vector<std::string> args = {tool,
                                             source,
                                             std::string(tool) == TXCBUILD ? "--out-dir" : "--out",
                                             (s.path() / "out").string(),
                                             "--stamp-time",
                                             bad};
            const Result r = run(args, s.path());
            EXPECT_EQ(r.status, 2) << tool << " \"" << bad << "\"";
            EXPECT_NE(r.output.find("is not a build time: give the seconds since 1970 UTC in decimal digits, at most "
                                    "4294967290"),
                      std::string::npos)
                << r.output;
            EXPECT_FALSE(fs::exists(s.path() / "out"));
        }
        std::vector<std::string> args = {tool,
                                         source,
                                         std::string(tool) == TXCBUILD ? "--out-dir" : "--out",
                                         (s.path() / "out").string(),
                                         "--stamp-time",
                                         "4294967290"};
        EXPECT_EQ(run(args, s.path()).status, 0) << tool;
        fs::remove_all(s.path() / "out");
    }
}

// --- kills and signals at chosen steps ---------------------------------------------

// One tool run on a scratch copy of its targets: what it writes, before and
// after, and the folders where temporaries could be left.
struct Subject {
    std::string name;
    std::vector<std::string> args;
    std::vector<fs::path> folders;  // watched: every file below them
    Files before = {};              // the folders' files before the run
};

Files watched(const Subject& s) {
    Files all;
    for (size_t i = 0; i < s.folders.size(); ++i)
        for (auto& [path, content] : snapshot(s.folders[i])) all[std::to_string(i) + "/" + path] = content;
    return all;
}

std::vector<std::string> leftovers_of(const Subject& s) {
    std::vector<std::string> all;
    for (const fs::path& f : s.folders)
        for (const std::string& name : leftovers(f)) all.push_back(name);
    return all;
}

// Builds each subject anew in `root`: a fresh copy of its inputs and targets.
// The first call of each is also run once cleanly, for the "after" state.
class Subjects {
public:
    explicit Subjects(const fs::path& root) : root_(root) {}

    std::vector<Subject> make(int round) {
        const fs::path r = root_ / std::to_string(round);
        fs::create_directories(r);
        std::vector<Subject> all;

        // txcslot on a copy of a real image.
        const fs::path images = r / "images";
        fs::create_directories(images);
        fs::copy_file(fs::path(TXC_OUT_DIR) / "txc004en.dll", images / "txc004en.dll");
        all.push_back({"txcslot", {TXCSLOT, (images / "txc004en.dll").string(), "set", "hotfix", "HF-1"}, {images}});

        // txcpo import of five changed groups into a copy of the checker's tree.
        const fs::path tree = r / "tree";
        for (const auto& [path, content] : cat::test::base_tree()) {
            fs::create_directories((tree / path).parent_path());
            put(tree / path, content);
        }
        const fs::path po = r / "fr.po";
        const fs::path fr = tree / "catalogs" / "txc004fr", en = tree / "catalogs" / "txc004en";
        Result e = run({TXCPO, "export", fr.string(), en.string(), "-o", po.string()}, r);
        EXPECT_EQ(e.status, 0) << e.output;
        std::string text = slurp(po);
        for (const char* from :
             {"msgstr \"&Suivant\"", "msgstr \"Choisir une biblioth\xc3\xa8que\"",
              "msgstr \"L'appel de macro %s est incomplet.\"", "msgstr \"La table %s ne contient aucune variable.\"",
              "msgstr \"VIEWROOT ICON=3 NAME=%s\""}) {
            const size_t at = text.find(from);
            EXPECT_NE(at, std::string::npos) << from;
            if (at != std::string::npos) text.insert(at + std::string_view(from).size() - 1, " (bis)");
        }
        put(po, text);
        all.push_back({"txcpo import",
                       {TXCPO, "import", "--data", (tree / "data").string(), po.string(), fr.string(), en.string()},
                       {fr}});

        // txcbuild of a real catalog, with its dump.
        const fs::path gen = r / "gen";
        all.push_back({"txcbuild",
                       {TXCBUILD, std::string(TXC_SOURCE_DIR) + "/catalogs/txc163en", "--out-dir", gen.string(),
                        "--dump", (gen / "messages.dump").string(), "--stamp-time", "1700000000"},
                       {gen}});
        // Another catalog's outputs there already: the run changes all three.
        EXPECT_EQ(run({TXCBUILD, std::string(TXC_SOURCE_DIR) + "/catalogs/txc073en", "--out-dir", gen.string(),
                       "--dump", (gen / "messages.dump").string()},
                      r)
                      .status,
                  0);

        // txcver over an earlier resource.
        const fs::path ver = r / "ver";
        fs::create_directories(ver);
        const std::string header = std::string(TXC_SOURCE_DIR) + "/catalogs/txc163en";
        EXPECT_EQ(run({TXCVER, header, "--out", (ver / "version.bin").string()}, r).status, 0);
        all.push_back(
            {"txcver", {TXCVER, header, "--out", (ver / "version.bin").string(), "--stamp-time", "1700000000"}, {ver}});

        for (Subject& s : all) s.before = watched(s);
        return all;
    }

private:
    fs::path root_;
};

// The states after a clean run of each subject.
std::map<std::string, Files> clean_results(const fs::path& root) {
    std::map<std::string, Files> after;
    Subjects subjects(root);
    for (Subject& s : subjects.make(0)) {
        const Result r = run(s.args, root);
        EXPECT_EQ(r.status, 0) << s.name << ": " << r.output;
        after[s.name] = watched(s);
        EXPECT_NE(after[s.name], s.before) << s.name << " changes nothing";
    }
    return after;
}

TEST(Faults, AfterAKillOrASignalAtAnyStepTheTargetsAreOldOrNew) {
    Scratch scratch;
    const std::map<std::string, Files> after = clean_results(scratch.path());
    Subjects subjects(scratch.path());
    int round = 1;
    // Each tool's steps: every write of a temporary and every rename; txcpo
    // writes five group files, the catalog's fingerprints and its journal,
    // txcbuild three outputs and its manifest.
    const std::map<std::string, int> steps = {{"txcslot", 1}, {"txcpo import", 7}, {"txcbuild", 4}, {"txcver", 1}};
    for (const char* action : {"kill", "int", "term", "hup"}) {
        for (const char* step : {"write", "rename"}) {
            for (int n = 1; n <= 7; ++n) {
                for (Subject& s : subjects.make(round++)) {
                    if (n > steps.at(s.name)) continue;
                    const std::string fault = std::string(action) + ":" + step + ":" + std::to_string(n);
                    SCOPED_TRACE(s.name + " with TXC_FAULT=" + fault);
                    const Result r = run(s.args, scratch.path(), {"TXC_FAULT=" + fault});
                    EXPECT_GE(r.status, 128) << "not ended by the signal: " << r.output;
                    const Files now = watched(s);
                    const bool old = now == s.before, renewed = now == after.at(s.name);
                    if (std::string(action) != "kill") {
                        // The run's own temporaries went with it.
                        EXPECT_EQ(leftovers_of(s), std::vector<std::string>{}) << signal_name(r.status);
                        if (s.name != "txcbuild") {
                            EXPECT_TRUE(old || renewed) << "neither old nor new";
                        }
                    }
                    // txcbuild's outputs are a set only with their manifest,
                    // which a run removes first and writes last.
                    if (s.name == "txcbuild") {
                        EXPECT_TRUE(renewed || !fs::exists(s.folders[0] / "txcbuild.manifest")) << "a mixed set";
                    }
                    // The next run on the same targets finishes or removes what is left.
                    if (s.name == "txcpo import") {
                        const fs::path& fr = s.folders[0];
                        const Result next = run({TXCPO, "export", fr.string(), (fr.parent_path() / "txc004en").string(),
                                                 "-o", (scratch.path() / "again.po").string()},
                                                scratch.path());
                        EXPECT_EQ(next.status, 0) << next.output;
                        const Files done = watched(s);
                        EXPECT_TRUE(done == s.before || done == after.at(s.name)) << "a mixed catalog";
                        // Killed once the journal was in place (its rename is the
                        // sixth write's), the import is completed; before, undone.
                        const bool journal_in_place = std::string(step) == "rename" && n >= 2;
                        if (std::string(action) == "kill") {
                            EXPECT_EQ(done == after.at(s.name), journal_in_place);
                        }
                        EXPECT_EQ(leftovers_of(s), std::vector<std::string>{});
                    }
                    const Result again = run(s.args, scratch.path());
                    EXPECT_EQ(again.status, 0) << again.output;
                    EXPECT_EQ(watched(s), after.at(s.name)) << "not the clean run's result";
                    EXPECT_EQ(leftovers_of(s), std::vector<std::string>{});
                }
            }
        }
    }
}

TEST(Faults, AWriteErrorChangesNothing) {
    Scratch scratch;
    const std::map<std::string, Files> after = clean_results(scratch.path());
    Subjects subjects(scratch.path());
    int round = 1;
    for (const char* fault : {"fail:write:1", "fail:write:2", "fail:rename:1"}) {
        for (Subject& s : subjects.make(round++)) {
            SCOPED_TRACE(s.name + " with TXC_FAULT=" + fault);
            if ((s.name == "txcslot" || s.name == "txcver") && std::string(fault) == "fail:write:2")
                continue;  // a single write
            const Result r = run(s.args, scratch.path(), {std::string("TXC_FAULT=") + fault});
            EXPECT_EQ(r.status, 1) << r.output;
            EXPECT_NE(r.output.find("No space left on device"), std::string::npos) << r.output;
            if (s.name != "txcbuild") {
                EXPECT_EQ(watched(s), s.before) << "changed, though the run failed";
            } else {
                EXPECT_FALSE(fs::exists(s.folders[0] / "txcbuild.manifest")) << "a manifest for a failed run";
            }
            EXPECT_EQ(leftovers_of(s), std::vector<std::string>{});
            EXPECT_EQ(run(s.args, scratch.path()).status, 0);
            EXPECT_EQ(watched(s), after.at(s.name));
        }
    }
}

// A real refusal among the group files, not an injected one: one of them is
// read-only. The import writes none, where it used to write the others.
TEST(Faults, AnImportWithOneUnwritableGroupFileWritesNone) {
    Scratch scratch;
    Subjects subjects(scratch.path());
    Subject s = subjects.make(1)[1];
    ASSERT_EQ(s.name, "txcpo import");
    const fs::path locked = s.folders[0] / "205.txt";
    fs::permissions(locked, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const Result r = run(s.args, scratch.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find(locked.string() + ": the file is read-only"), std::string::npos) << r.output;
    EXPECT_EQ(watched(s), s.before);
    EXPECT_EQ(leftovers_of(s), std::vector<std::string>{});
}

// A rename that fails once the journal is in place: the run says so, and the
// next run on the catalog completes the import.
TEST(Faults, AnImportCutAmongItsRenamesIsCompletedByTheNextRun) {
    Scratch scratch;
    const std::map<std::string, Files> after = clean_results(scratch.path());
    Subjects subjects(scratch.path());
    Subject s = subjects.make(1)[1];
    ASSERT_EQ(s.name, "txcpo import");
    const Result r = run(s.args, scratch.path(), {"TXC_FAULT=fail:rename:4"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("the next run finishes the writes"), std::string::npos) << r.output;
    const fs::path& fr = s.folders[0];
    EXPECT_TRUE(fs::exists(fr / ".txc-journal"));
    const Result next = run({TXCPO, "export", fr.string(), (fr.parent_path() / "txc004en").string(), "-o",
                             (scratch.path() / "again.po").string()},
                            scratch.path());
    EXPECT_EQ(next.status, 0) << next.output;
    EXPECT_EQ(watched(s), after.at(s.name));
    EXPECT_EQ(leftovers_of(s), std::vector<std::string>{});
}

// A journal that names anything but the tools' temporaries of its targets
// is not followed: nothing is renamed, and the run says why.
TEST(Faults, AJournalOfOtherFilesIsNotFollowed) {
    cat::test::CatalogTree tree(cat::test::base_tree());
    const fs::path fr = tree.catalog("txc004fr");
    put(fr / "notes.md", "not a group file\n");
    const std::string head = "txc journal: temporary, then target, a line each\n";
    for (const std::string& body :
         {std::string("notes.md\n054.txt\n"), std::string(".169.txt.txc-tmp-AbC123\n054.txt\n"),
          std::string(".054.txt.txc-tmp-AbC123\n")}) {
        put(fr / ".txc-journal", head + body + "end\n");
        put(fr / ".169.txt.txc-tmp-AbC123", "group 54\n");
        const Files before = snapshot(fr);
        const Result r = run({TXCPO, "export", fr.string(), tree.catalog("txc004en").string(), "-o",
                              (tree.catalogs() / "fr.po").string()},
                             tree.catalogs());
        EXPECT_EQ(r.status, 1) << body;
        EXPECT_NE(r.output.find(".txc-journal is not a journal of the tools; it is left as it is"), std::string::npos)
            << r.output;
        EXPECT_EQ(snapshot(fr), before) << body;
    }
}

// --- two runs started together -----------------------------------------------------

std::pair<Result, Result> together(const std::vector<std::string>& a, const std::vector<std::string>& b,
                                   const fs::path& scratch) {
    const Started sa = start(a, scratch / "a.out"), sb = start(b, scratch / "b.out");
    Result ra = wait_for(sa), rb = wait_for(sb);
    return {ra, rb};
}

TEST(Together, TwoTxcslotRunsKeepBothValues) {
    Scratch s;
    for (int round = 0; round < 30; ++round) {
        const fs::path image = s.path() / "txc004en.dll";
        fs::copy_file(fs::path(TXC_OUT_DIR) / "txc004en.dll", image, fs::copy_options::overwrite_existing);
        const auto [a, b] = together({TXCSLOT, image.string(), "set", "hotfix", "HF-" + std::to_string(round)},
                                     {TXCSLOT, image.string(), "set", "description", "Round " + std::to_string(round)},
                                     s.path());
        EXPECT_EQ(a.status, 0) << a.output;
        EXPECT_EQ(b.status, 0) << b.output;
        const Result shown = run({TXCSLOT, image.string(), "show"}, s.path());
        EXPECT_EQ(shown.output, "hotfix       \"HF-" + std::to_string(round) + "\"\ndescription  \"Round " +
                                    std::to_string(round) + "\"\n")
            << "round " << round;
        EXPECT_EQ(leftovers(s.path()), std::vector<std::string>{});
    }
}

// Each PO file sets one text of group 54 and leaves the others empty, which
// keeps them: both changes must be in the group file.
TEST(Together, TwoImportsIntoOneGroupFileKeepBothChanges) {
    Scratch s;
    for (int round = 0; round < 10; ++round) {
        cat::test::CatalogTree tree(cat::test::base_tree());
        const fs::path fr = tree.catalog("txc004fr"), en = tree.catalog("txc004en");
        const fs::path full = s.path() / "full.po";
        ASSERT_EQ(run({TXCPO, "export", fr.string(), en.string(), "-o", full.string()}, s.path()).status, 0);
        const std::string exported = slurp(full);
        // Only group 54, every msgstr empty but the one that changes.
        auto only = [&](const std::string& number, const std::string& text) {
            std::string out;
            std::istringstream in(exported);
            std::string line, context;
            bool header = true;
            while (std::getline(in, line)) {
                if (line.rfind("msgctxt ", 0) == 0) {
                    header = false;
                    context = line;
                }
                if (!header && context.rfind("msgctxt \"54.", 0) != 0) continue;
                if (!header && line.rfind("msgstr ", 0) == 0)
                    line = context == "msgctxt \"54." + number + "\"" ? "msgstr \"" + text + "\"" : "msgstr \"\"";
                out += line + "\n";
            }
            return out;
        };
        const fs::path a = s.path() / "a.po", b = s.path() / "b.po";
        put(a, only("1", "La liste est vide."));
        put(b, only("4", "&Prochain"));
        const auto [ra, rb] =
            together({TXCPO, "import", "--data", tree.data().string(), a.string(), fr.string(), en.string()},
                     {TXCPO, "import", "--data", tree.data().string(), b.string(), fr.string(), en.string()}, s.path());
        EXPECT_EQ(ra.status, 0) << ra.output;
        EXPECT_EQ(rb.status, 0) << rb.output;
        const std::string group = slurp(fr / "054.txt");
        EXPECT_NE(group.find("\n1 La liste est vide.\n"), std::string::npos) << "round " << round << "\n" << group;
        EXPECT_NE(group.find("\n4 &Prochain\n"), std::string::npos) << "round " << round << "\n" << group;
    }
}

// Two catalogs built into one folder at once: the folder holds the whole set
// of one of them, never a mix.
TEST(Together, TwoBuildsIntoOneFolderLeaveOneWholeSet) {
    Scratch s;
    // Two catalogs that take about as long to build.
    const std::string fr = std::string(TXC_SOURCE_DIR) + "/catalogs/txc004fr",
                      de = std::string(TXC_SOURCE_DIR) + "/catalogs/txc004de";
    auto build = [&](const std::string& src, const fs::path& out) {
        return std::vector<std::string>{TXCBUILD,     src,      "--out-dir",
                                        out.string(), "--dump", (out / "messages.dump").string()};
    };
    const fs::path out = s.path() / "out";
    // The sets each gives alone.
    ASSERT_EQ(run(build(fr, out), s.path()).status, 0);
    const Files fr_set = snapshot(out);
    fs::remove_all(out);
    ASSERT_EQ(run(build(de, out), s.path()).status, 0);
    const Files de_set = snapshot(out);
    for (int round = 0; round < 100; ++round) {
        fs::remove_all(out);
        const auto [a, b] = round % 2 ? together(build(fr, out), build(de, out), s.path())
                                      : together(build(de, out), build(fr, out), s.path());
        EXPECT_EQ(a.status, 0) << a.output;
        EXPECT_EQ(b.status, 0) << b.output;
        const Files now = snapshot(out);
        EXPECT_TRUE(now == fr_set || now == de_set) << "round " << round << ": a mixed set";
    }
}

// --- targets that are read-only, another user's, linked or hard-linked ----------

class Targets : public testing::Test {
protected:
    void SetUp() override {
        image_ = s_.path() / "txc004en.dll";
        fs::copy_file(fs::path(TXC_OUT_DIR) / "txc004en.dll", image_);
        original_ = slurp(image_);
    }
    Result slot(const fs::path& file, const std::string& value = "HF-2") {
        return run({TXCSLOT, file.string(), "set", "hotfix", value}, s_.path());
    }
    Scratch s_;
    fs::path image_;
    std::string original_;
};

TEST_F(Targets, TxcslotRefusesAReadOnlyImage) {
    // Without write bits the file says "do not write", even to root.
    fs::permissions(image_, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const Result r = slot(image_);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find(image_.string() + ": error: the file is read-only"), std::string::npos) << r.output;
    EXPECT_TRUE(slurp(image_) == original_);
    EXPECT_EQ(leftovers(s_.path()), std::vector<std::string>{});
}

// Another user's image in a folder that anyone may write: the folder would
// let the file be replaced, but the file is not the user's to write.
TEST_F(Targets, TxcslotRefusesAnImageTheUserMayNotWrite) {
    if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "needs root and setpriv, to run txcslot as another user";
    ASSERT_EQ(chmod(s_.path().c_str(), 0777), 0);
    ASSERT_EQ(chmod(image_.c_str(), 0644), 0);
    const Result r = run({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", TXCSLOT,
                          image_.string(), "set", "hotfix", "HF-3"},
                         s_.path());
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find(image_.string() + ": error: you may not write the file: Permission denied"), std::string::npos)
        << r.output;
    EXPECT_TRUE(slurp(image_) == original_);
    struct stat st;
    ASSERT_EQ(stat(image_.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
}

TEST_F(Targets, TxcslotKeepsTheModeAndTheOwner) {
    ASSERT_EQ(chmod(image_.c_str(), 0640), 0);
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(image_.c_str(), 4321, 4322), 0);
    }
    struct stat before;
    ASSERT_EQ(stat(image_.c_str(), &before), 0);
    const Result r = slot(image_);
    EXPECT_EQ(r.status, 0) << r.output;
    struct stat after;
    ASSERT_EQ(stat(image_.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino) << "not replaced in one step";
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    if (!root) GTEST_SKIP() << "the owner is kept trivially when the user owns the file";
}

// Replacing a hard-linked file would part the links: refused, both unchanged.
TEST_F(Targets, TxcslotRefusesAHardLinkedImage) {
    const fs::path other = s_.path() / "copy.dll";
    fs::create_hard_link(image_, other);
    const Result r = slot(image_);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("has 2 hard links, which replacing it would part"), std::string::npos) << r.output;
    EXPECT_TRUE(slurp(image_) == original_);
    EXPECT_EQ(fs::hard_link_count(image_), 2u);
}

// A link stays a link, through a chain of them, and relative ones.
TEST_F(Targets, TxcpoAndTxcverWriteThroughALink) {
    cat::test::CatalogTree tree(cat::test::base_tree());
    const fs::path real = s_.path() / "real", links = s_.path() / "links";
    fs::create_directories(real);
    fs::create_directories(links);
    put(real / "fr.po", "old\n");
    put(real / "version.bin", "old\n");
    fs::create_symlink("../real/fr.po", links / "step.po");
    fs::create_symlink("step.po", links / "fr.po");
    fs::create_symlink(real / "version.bin", links / "version.bin");
    Result r = run({TXCPO, "export", tree.catalog("txc004fr").string(), tree.catalog("txc004en").string(), "-o",
                    (links / "fr.po").string()},
                   s_.path());
    EXPECT_EQ(r.status, 0) << r.output;
    r = run({TXCVER, std::string(TXC_SOURCE_DIR) + "/catalogs/txc163en", "--out", (links / "version.bin").string()},
            s_.path());
    EXPECT_EQ(r.status, 0) << r.output;
    for (const char* name : {"fr.po", "step.po", "version.bin"}) EXPECT_TRUE(fs::is_symlink(links / name)) << name;
    EXPECT_NE(slurp(real / "fr.po").find("msgctxt \"54.1\""), std::string::npos);
    EXPECT_EQ(fs::file_size(real / "version.bin"), 988u);
    EXPECT_EQ(leftovers(s_.path()), std::vector<std::string>{});
}

// Temporaries of a killed run are removed by the next run, those of a live
// run are not.
TEST(Temporaries, OnlyStaleOnesAreRemoved) {
    Scratch s;
    const fs::path target = s.path() / "file.txt";
    put(target, "old");
    const fs::path stale = s.path() / ".file.txt.txc-tmp-AbC123", legacy = s.path() / "file.txt.tmpXyZ789",
                   other = s.path() / ".other.txt.txc-tmp-QwE456";
    put(stale, "left by a killed run");
    put(legacy, "left by an earlier version");
    put(other, "held by a live run");
    // A live run holds the lock on its temporary.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        const int fd = open(other.c_str(), O_RDONLY);
        flock(fd, LOCK_EX);
        (void)!write(ready[1], "x", 1);
        pause();
        _exit(0);
    }
    char byte;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    EXPECT_EQ(write_file_atomically(target, "new"), "");
    EXPECT_EQ(slurp(target), "new");
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_FALSE(fs::exists(legacy));
    EXPECT_TRUE(fs::exists(other)) << "the lock of a live run was not respected";
    remove_stale_temporaries(s.path());
    EXPECT_TRUE(fs::exists(other));
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    remove_stale_temporaries(s.path());
    EXPECT_FALSE(fs::exists(other));
}

}  // namespace
}  // namespace txc
