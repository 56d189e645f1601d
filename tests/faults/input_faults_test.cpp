// Inputs that are not regular files: a FIFO, a link to an endless device, a
// folder, a file over the size limit. The size-limited read refuses them at
// once, and so does every tool that reads them, without waiting on them.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/atomic_file.h"
#include "tests/checker/catalog_tree.h"
#include "tests/faults/tool_runs.h"

namespace txc::faults {
namespace {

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

}  // namespace
}  // namespace txc::faults
