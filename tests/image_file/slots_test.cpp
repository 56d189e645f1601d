// Filling the patch slots of an image file: values that fit and values that
// do not, files that are no patchable image, and the txcslot command itself,
// which must leave a file as it was whenever it refuses.
#include "patch/slots.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/image_file/built_images.h"

namespace txc::slots {
namespace {

using test::put16;
using test::put32;

// Tests find_slots and patch on an image in memory first, then the command as a separate process
// on a copy in a temporary folder. A slot is a key, its value and blanks up to slot_length, then a
// NUL. The library tests read an image into a PeFile, find or fill its slots and compare the new
// bytes with the old ones; an empty text means success. The command tests compare the file with
// what the library gives for the same values, or with the untouched fixture after a refusal.
const std::string& fixture() {
    static const std::string bytes = test::image_bytes("txc004en");
    return bytes;
}

// The lengths of the keys decide the room for the values: of 65 characters, the 26 of the first
// key leave 39 and the 25 of the second leave 40.
const std::string hotfix_key = "ZOR_VERSION_HOTFIX_NUMBER=", description_key = "VERCON_IMAGE_DESCRIPTION=";

std::string blank_slot(const std::string& key) {
    std::string s = key;
    // Pads the key with blanks to the full length; the NUL comes on top, so the result is one byte
    // longer than slot_length.
    s.resize(slot_length, ' ');
    return s + '\0';
}

// For images that must be readable: a refusal is recorded and then thrown, which ends the test,
// since ASSERT cannot be used in a function that returns a value.
pe::PeFile read(const std::string& bytes) {
    std::string problem;
    auto f = pe::PeFile::read(bytes, problem);
    EXPECT_TRUE(f) << problem;
    return f ? *f : throw std::runtime_error(problem);
}

// Why a file is refused: by the reader, or for its slots.
std::string refusal(const std::string& bytes) {
    std::string problem;
    auto f = pe::PeFile::read(bytes, problem);
    // The prefix shows which step refused the file; a problem with the slots is returned without
    // it.
    if (!f) return "not a message image: " + problem;
    std::vector<Slot> slots;
    return find_slots(*f, slots);
}

TEST(PatchSlots, FindsBothBlankSlotsOfAnImage) {
    std::vector<Slot> slots;
    ASSERT_EQ(find_slots(read(fixture()), slots), "");
    ASSERT_EQ(slots.size(), 2u);
    EXPECT_EQ(slots[0].kind->name, "hotfix");
    // The offset of a slot is where its key begins, not its value.
    EXPECT_EQ(slots[0].offset, fixture().find(hotfix_key));
    EXPECT_EQ(slots[1].kind->name, "description");
    EXPECT_EQ(slots[1].offset, fixture().find(description_key));
    // The padding is not part of the value, so a slot full of blanks reads as empty.
    for (const Slot& s : slots) EXPECT_EQ(s.value, "") << s.kind->name;
}

TEST(PatchSlots, WritesTheValueThenBlanks) {
    struct Case {
        const char* slot;
        std::string value;
    };
    const Case cases[] = {
        {"hotfix", "7"},
        {"hotfix", std::string(39, '9')},  // fills the slot
        {"hotfix", "  leading blanks stay"},
        {"description", "Quotes \"and\" \\ ~ all printable"},
        {"description", std::string(40, 'd')},
        {"description", ""},
    };
    const pe::PeFile original = read(fixture());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.slot) + " = \"" + c.value + "\"");
        std::string patched;
        // Each case patches the unchanged original, so none depends on the one before it.
        ASSERT_EQ(patch(original, c.slot, c.value, patched), "");
        ASSERT_EQ(patched.size(), fixture().size());

        const std::string key = std::string(c.slot) == "hotfix" ? hotfix_key : description_key;
        const size_t at = fixture().find(key);
        std::string slot = key + c.value;
        // Builds the expected slot independently of patch: key, value, then blanks up to the fixed
        // length. A value of 39 characters leaves no blank in the hotfix slot.
        slot.resize(slot_length, ' ');
        // One byte more than the slot is compared, so that the NUL behind it is known to have
        // survived.
        EXPECT_EQ(patched.substr(at, slot_length + 1), slot + '\0');
        // Nothing else changes but the checksum, which stays right.
        std::string rest = patched;
        // Puts the old slot and the old checksum back into a copy; whatever still differs from the
        // fixture was changed without need.
        rest.replace(at, slot_length, fixture().substr(at, slot_length));
        rest.replace(original.checksum_offset(), 4, fixture().substr(original.checksum_offset(), 4));
        // Compared inside EXPECT_TRUE, so that a failure does not print two whole images.
        EXPECT_TRUE(rest == fixture());
        const pe::PeFile again = read(patched);
        EXPECT_EQ(again.checksum(), pe::compute_checksum(patched, again.checksum_offset()));

        std::vector<Slot> slots;
        ASSERT_EQ(find_slots(again, slots), "");
        for (const Slot& s : slots) {
            const bool this_one = s.kind->name == c.slot;
            // Leading blanks belong to the value but trailing ones cannot be told from padding, so
            // they are cut. For an empty value find_last_not_of gives npos, and npos + 1 wraps to
            // 0, which yields an empty text. The slot that was not patched must stay empty.
            EXPECT_EQ(s.value, this_one ? c.value.substr(0, c.value.find_last_not_of(' ') + 1) : "");
        }
        // Emptying the slot again gives back the original file, byte for byte.
        std::string restored;
        ASSERT_EQ(patch(again, c.slot, "", restored), "");
        EXPECT_TRUE(restored == fixture());
    }
}

TEST(PatchSlots, LeavesAZeroChecksumZero) {
    std::string bytes = fixture();
    const size_t field = read(bytes).checksum_offset();
    // Zero means that the image carries no checksum, and patching must not give it one.
    put32(bytes, field, 0);
    std::string patched;
    ASSERT_EQ(patch(read(bytes), "hotfix", "12", patched), "");
    EXPECT_EQ(test::get32(patched, field), 0u);
}

TEST(PatchSlots, RefusesValuesThatDoNotFit) {
    struct Case {
        const char* what;
        const char* slot;
        std::string value;
        const char* problem;
    };
    // Positions in the message count from 1: in "HF", tab, "1" the tab is number 3. The text with
    // a NUL is given its length of 4, and its literal is split before the 3 because \03 would be
    // read as one octal escape.
    const Case cases[] = {
        {"one character too many", "hotfix", std::string(40, '9'), "has 40 characters; its slot has room for 39"},
        {"one character too many", "description", std::string(41, 'd'), "has 41 characters; its slot has room for 40"},
        {"far too long", "description", std::string(500, 'd'), "room for 40"},
        {"a tab", "hotfix", "HF\t1", "not printable ASCII (at position 3)"},
        {"a line break", "description", "two\nlines", "not printable ASCII"},
        {"a NUL", "hotfix",
         std::string("12\0"
                     "3",
                     4),
         "not printable ASCII"},
        {"DEL", "hotfix", "\x7F", "not printable ASCII"},
        {"UTF-8", "description", "caf\xC3\xA9", "not printable ASCII"},
        {"no such slot", "version", "1", "no slot named \"version\""},
    };
    const pe::PeFile file = read(fixture());
    for (const Case& c : cases) {
        // A refused patch must clear the output, so that an old result cannot be mistaken for a
        // new one. The text put in here makes that visible.
        std::string patched = "untouched";
        const std::string problem = patch(file, c.slot, c.value, patched);
        EXPECT_NE(problem.find(c.problem), std::string::npos) << c.what << ": \"" << problem << "\"";
        EXPECT_EQ(patched, "") << c.what;
    }
}

TEST(PatchSlots, RefusesFilesThatAreNoPatchableImage) {
    // Places of the two slots in the fixture; they hold in each copy too, as long as the edit has
    // not moved anything.
    const size_t hotfix = fixture().find(hotfix_key), description = fixture().find(description_key);
    const test::HeaderOffsets h(fixture());
    struct Case {
        const char* what;
        std::function<void(std::string&)> apply;
        const char* problem;
    };
    // Text appended to the image lies behind the data of the sections, where the reader accepts it
    // but the search for markers and keys still counts it. Two more hotfix keys therefore make 3.
    // Changing one character of a key is enough to make it disappear, and hotfix + 40 is inside
    // the value, as the key takes 26 characters.
    const Case cases[] = {
        {"a text file", [](std::string& b) { b = "ZOR_Image_Information=\n"; }, "does not start with \"MZ\""},
        {"a truncated image", [](std::string& b) { b.resize(3000); }, "runs past the end"},
        {"a PE32+ file", [&](std::string& b) { put16(b, h.optional_header, 0x20B); }, "not a PE32 file"},
        {"an image for x86-64", [&](std::string& b) { put16(b, h.file_header, 0x8664); }, "not for 32-bit x86"},
        {"no record marker", [](std::string& b) { b[b.find("ZOR_Image_Information=")] = 'z'; },
         "holds \"ZOR_Image_Information=\" not at all"},
        {"two record markers", [](std::string& b) { b += "ZOR_Image_Information="; }, "twice"},
        {"no hotfix key", [&](std::string& b) { b[hotfix + 3] = '-'; },
         "key \"ZOR_VERSION_HOTFIX_NUMBER=\" occurs not at all"},
        {"two description keys", [](std::string& b) { b += "VERCON_IMAGE_DESCRIPTION="; },
         "key \"VERCON_IMAGE_DESCRIPTION=\" occurs twice"},
        {"three hotfix keys", [](std::string& b) { b += hotfix_key + hotfix_key; }, "occurs 3 times"},
        {"a slot without its NUL", [&](std::string& b) { b[description + slot_length] = ' '; },
         "not followed by its NUL"},
        {"a tab in a slot", [&](std::string& b) { b[hotfix + 40] = '\t'; }, "does not hold 65 printable characters"},
        {"a slot outside the sections",
         [&](std::string& b) {
             // Breaks the real key first. Otherwise the slot added next would be a second one, and
             // the file would be refused for the count and not for the place.
             b[hotfix + 3] = '-';
             b += blank_slot(hotfix_key);
         },
         "does not lie in a section"},
    };
    for (const Case& c : cases) {
        std::string bytes = fixture();
        c.apply(bytes);
        const std::string problem = refusal(bytes);
        EXPECT_NE(problem.find(c.problem), std::string::npos) << c.what << ": \"" << problem << "\"";
    }
}

// --- the command -------------------------------------------------------------

class Txcslot : public testing::Test {
protected:
    void SetUp() override {
        // Each test gets its own copy of the image, so what one test writes is not seen by
        // another.
        image_ = dir_.path() / "txc004en.dll";
        test::write_file(image_, fixture());
        // A separate folder for running the command, which files() leaves out of its list.
        scratch_ = dir_.path() / "scratch";
        std::filesystem::create_directory(scratch_);
    }
    test::RunResult txcslot(const std::vector<std::string>& args, const std::filesystem::path& file) {
        // The file comes first on the command line and the arguments after it. Each part is
        // quoted, so that blanks and tabs reach the program through the shell unchanged.
        std::string line = test::shell_quoted(TXCSLOT) + " " + test::shell_quoted(file.string());
        for (const std::string& a : args) line += " " + test::shell_quoted(a);
        return test::run(line, scratch_);
    }
    // The folder holds the image and nothing else: no temporary file is left.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
            if (e.path() != scratch_) names.push_back(e.path().filename().string());
        // The order of a directory_iterator is unspecified, so a caller that expects more than one
        // name has to sort.
        return names;
    }

    test::TempDir dir_;
    std::filesystem::path image_, scratch_;
};

TEST_F(Txcslot, SetsAndShowsTheSlots) {
    auto r = txcslot({"set", "hotfix", "HF 12"}, image_);
    EXPECT_EQ(r.status, 0) << r.err;
    // The second call works on the result of the first and must leave the hotfix slot as it is.
    r = txcslot({"set", "description", "Rebuilt with the Polish fixes"}, image_);
    EXPECT_EQ(r.status, 0) << r.err;
    r = txcslot({"show"}, image_);
    EXPECT_EQ(r.status, 0) << r.err;
    // The names are padded to 13 columns, so that the quoted values line up.
    EXPECT_EQ(r.out, "hotfix       \"HF 12\"\ndescription  \"Rebuilt with the Polish fixes\"\n");

    // The same bytes as the library gives.
    std::string expected, step;
    // The same two steps in the same order, each on the result of the one before.
    ASSERT_EQ(patch(read(fixture()), "hotfix", "HF 12", step), "");
    ASSERT_EQ(patch(read(step), "description", "Rebuilt with the Polish fixes", expected), "");
    EXPECT_TRUE(test::read_file(image_) == expected);
    EXPECT_EQ(files(), std::vector<std::string>{"txc004en.dll"});
}

TEST_F(Txcslot, RefusesAndLeavesTheFileAsItWas) {
    const std::string other = (dir_.path() / "notes.txt").string();
    test::write_file(other, "not an image\n");
    struct Case {
        std::vector<std::string> args;
        std::filesystem::path file;
        std::string message;
    };
    // Covers bad values and an unknown slot on a good image, then a file that is no image, and one
    // that does not exist.
    const Case cases[] = {
        {{"set", "hotfix", std::string(40, '1')}, image_, "room for 39"},
        {{"set", "description", "tab\there"}, image_, "not printable ASCII"},
        {{"set", "build", "1"}, image_, "no slot named"},
        {{"set", "hotfix", "1"}, other, "not a message image"},
        {{"show"}, other, "not a message image"},
        {{"show"}, dir_.path() / "missing.dll", "cannot read the file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " on " + c.file.filename().string());
        const auto r = txcslot(c.args, c.file);
        // Status 1 is a refused file or value; wrong usage gives 2.
        EXPECT_EQ(r.status, 1);
        // rfind with position 0 looks at the very start only, so this asks whether the message
        // begins with the path as it was given.
        EXPECT_EQ(r.err.rfind(c.file.string() + ": error: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // Checked once after all cases, as a change made by one of them would still be there.
    EXPECT_TRUE(test::read_file(image_) == fixture());
    EXPECT_EQ(test::read_file(other), "not an image\n");
    auto names = files();
    std::sort(names.begin(), names.end());
    // The missing file must not have been created by the attempt to read it.
    EXPECT_EQ(names, (std::vector<std::string>{"notes.txt", "txc004en.dll"}));
}

TEST_F(Txcslot, NamesItsUsage) {
    // The file is always passed, so the empty list stands for a file without a command. The others
    // are an unknown command, a missing value and one argument too many for show and for set.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"list"}, {"set", "hotfix"}, {"show", "extra"}, {"set", "hotfix", "1", "2"}}) {
        const auto r = txcslot(args, image_);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err.rfind("usage: txcslot", 0), 0u) << r.err;
    }
    EXPECT_TRUE(test::read_file(image_) == fixture());
}

TEST_F(Txcslot, PatchesTheFileBehindALink) {
    const auto link = dir_.path() / "link.dll";
    // The link lies in the same folder as the image and leads to it.
    std::filesystem::create_symlink(image_, link);
    const auto r = txcslot({"set", "hotfix", "via link"}, link);
    EXPECT_EQ(r.status, 0) << r.err;
    // Writing a new file and renaming it over the given path would turn the link into a plain file
    // and leave the image unpatched. Both the link and its target are therefore checked.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    // The blank after the value shows that the padding follows it.
    EXPECT_NE(test::read_file(image_).find(hotfix_key + "via link "), std::string::npos);
}

}  // namespace
}  // namespace txc::slots
