// Targets that are read-only, owned by another user, hard-linked or reached
// through links: refused with the reason, or written keeping the mode, the
// owner and the links.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/checker/catalog_tree.h"
#include "tests/faults/tool_runs.h"

namespace txc::faults {
namespace {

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

}  // namespace
}  // namespace txc::faults
