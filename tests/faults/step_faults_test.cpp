// Runs killed, signalled or failed at a chosen step (through the tools'
// TXC_FAULT hook), a real refusal among an import's writes, journals, and
// the temporaries that a killed run leaves.
//
// After every fault the targets are all old or all new, and once a tool has
// run again no temporary file is left.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/atomic_file.h"
#include "tests/checker/catalog_tree.h"
#include "tests/faults/tool_runs.h"

namespace txc::faults {
namespace {

// --- kills and signals at chosen steps ---------------------------------------------

const char* signal_name(int status) {
    switch (status - 128) {
        case SIGKILL: return "SIGKILL";
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        case SIGHUP: return "SIGHUP";
    }
    return "no signal";
}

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

// --- temporaries -----------------------------------------------------------------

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
}  // namespace txc::faults
