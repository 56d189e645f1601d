// txcdump and txcdiff on the ten built images and their sources: the dump
// gives the builder's own dump, a source folder that builds the same tables
// and version resource byte for byte, and no difference from the source the
// image was built from; txcdiff tells exactly the messages changed, added
// and removed in a rebuilt copy; the tools refuse what they cannot do
// without writing anything.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "dump/catalog_files.h"
#include "dump/diff.h"
#include "dump/image_reader.h"
#include "tests/build_stamps.h"
#include "tests/image_file/built_images.h"

namespace fs = std::filesystem;

namespace txc::test {
namespace {

// The build passes both roots in as macros. Under the cross build's folder, gen/NAME holds what
// was generated for an image, and tests holds the images made for tests only.
const fs::path cross_dir = TXC_CROSS_DIR;
const fs::path source_root = fs::path(TXC_SOURCE_DIR) / "catalogs";

// Commands are handed to run() as one string, so each path is quoted to stay a single argument.
std::string q(const fs::path& p) {
    return shell_quoted(p.string());
}

// Every image the cross build makes from a source: the ten and the test
// catalog at the edges of the tables.
struct Built {
    std::string name;
    // The generated files in `gen` are the expected values of the tests; `source` is the folder
    // that the image must equal, after as_built() has seen to its stamps.
    fs::path image, source, gen;
};

// The source an image was built from: `source` itself, or, in a build given
// a new time, a copy in `scratch` whose header holds the stamps the build
// generated (in `gen`) for the image in place of its own.
fs::path as_built(const fs::path& source, const fs::path& gen, const fs::path& scratch) {
    // Without a new time the headers of the sources already hold the right stamps, and nothing is
    // written to `scratch`.
    if (std::string(TXC_STAMP_TIME).empty()) return source;
    build_stamps::Stamps s;
    const std::string problem = build_stamps::read(gen.string(), s);
    EXPECT_EQ(problem, "");
    // The copy keeps the source's own folder name, as a source folder is named after its catalog,
    // and the name of `gen` above it separates images built from sources of one name. Two calls
    // with the same `gen` name and source name share one folder: the later call overwrites files
    // there, so a path returned earlier then shows the later source.
    const fs::path copy = scratch / "as-built" / gen.filename() / source.filename();
    // Only the parent is made here; the recursive copy creates the last folder itself.
    fs::create_directories(copy.parent_path());
    fs::copy(source, copy, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    std::istringstream header(read_file(source / "catalog.txt"));
    std::string out;
    for (std::string line; std::getline(header, line);) {
        // The key is what stands before the first space, "build_time" in "build_time 1470764759".
        // A line without a space is its own key, as find() then gives npos and substr() takes it
        // whole.
        const std::string key = line.substr(0, line.find(' '));
        // The date is a quoted string in the header, the two times are bare numbers. Lines with
        // other keys pass through as they are.
        if (key == "build_date") line = "build_date \"" + s.build_date + "\"";
        else if (key == "build_time") line = "build_time " + std::to_string(s.build_time);
        else if (key == "file_time") line = "file_time " + std::to_string(s.file_time);
        // getline() has dropped the line end, so it is put back here.
        out += line + "\n";
    }
    write_file(copy / "catalog.txt", out);
    return copy;
}

std::vector<Built> built_images() {
    std::vector<Built> out;
    for (const char* n : image_names) out.push_back({n, image_path(n), source_root / n, cross_dir / "gen" / n});
    // The test catalog lies outside the two usual places: its image is under tests in the cross
    // build and its source among the fixtures.
    out.push_back({"txc999xx", cross_dir / "tests" / "txc999xx.dll",
                   fs::path(TXC_SOURCE_DIR) / "tests" / "fixtures" / "txc999xx", cross_dir / "gen" / "txc999xx"});
    return out;
}

TEST(Dump, GivesTheBuildersDumpOfEveryImage) {
    TempDir tmp;
    for (const Built& b : built_images()) {
        SCOPED_TRACE(b.name);
        RunResult r = run(std::string(TXCDUMP) + " " + q(b.image), tmp.path());
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        // The expected text is the file the builder wrote when it made this image, so the dump is
        // held to the builder's output and not to a second reading of the image.
        EXPECT_EQ(r.out, read_file(b.gen / "messages.dump")) << "one line per message, as txcbuild --dump";
    }
}

// txcdump -o DIR, then the builder and the version tool on DIR, as the cross
// build runs them: every output equal to the one the image was built from.
TEST(Dump, SourceFolderBuildsTheSameTablesByteForByte) {
    TempDir tmp;
    for (const Built& b : built_images()) {
        SCOPED_TRACE(b.name);
        // The dump folder must bear the catalog's name for the builder to read it. The rebuilt
        // files go beside it under a prefix, so the two never meet.
        const fs::path dir = tmp.path() / b.name, gen = tmp.path() / ("gen-" + b.name);
        RunResult r = run(std::string(TXCDUMP) + " " + q(b.image) + " -o " + q(dir), tmp.path());
        // A failed ASSERT leaves the whole test, not just this turn of the loop: the steps below
        // need the folder, and the remaining images are then not tried.
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out + r.err, "");
        // The test does not create `gen` itself. The builder runs first with it as output folder,
        // and the version tool then adds version.bin to the same place.
        r = run(std::string(TXCBUILD) + " " + q(dir) + " --out-dir " + q(gen) + " --dump " + q(gen / "messages.dump"),
                tmp.path());
        ASSERT_EQ(r.status, 0) << r.err;
        r = run(std::string(TXCVER) + " " + q(dir) + " --out " + q(gen / "version.bin"), tmp.path());
        ASSERT_EQ(r.status, 0) << r.err;
        for (const char* f : {"catalog_data.obj", "catalog_config.h", "messages.dump", "version.bin"}) {
            const std::string built = read_file(gen / f), shipped = read_file(b.gen / f);
            // Two empty files would compare equal, so the expected one must have content for the
            // next check to mean something.
            EXPECT_FALSE(shipped.empty()) << f;
            // Comparing inside EXPECT_TRUE keeps the contents, some of them binary, out of the
            // failure message.
            EXPECT_TRUE(built == shipped) << f << " differs from the one the image was built from";
        }
    }
    // No scratch folder left beside the dumps.
    for (const auto& e : fs::directory_iterator(tmp.path()))
        EXPECT_EQ(e.path().filename().string().find(".txcdump-"), std::string::npos) << e.path();
}

TEST(Dump, ImageEqualsItsOwnSource) {
    TempDir tmp;
    for (const Built& b : built_images()) {
        SCOPED_TRACE(b.name);
        const fs::path source = as_built(b.source, b.gen, tmp.path());
        // Image and source are compared in both orders, then the image with itself, then through
        // --verify. With --stat equal inputs print nothing either, not even a total of zeros.
        for (const std::string& args :
             {"txcdiff " + q(b.image) + " " + q(source), "txcdiff " + q(source) + " " + q(b.image),
              "txcdiff --stat " + q(b.image) + " " + q(b.image), "txcdump --verify " + q(b.image) + " " + q(source)}) {
            // Both tool names are seven characters long. They stand in for the real program paths,
            // so that a failure shows a short command, and are swapped here before the run.
            const std::string tool = args.substr(0, 7) == "txcdiff" ? TXCDIFF : TXCDUMP;
            RunResult r = run(tool + args.substr(7), tmp.path());
            EXPECT_EQ(r.status, 0) << args << "\n" << r.out << r.err;
            EXPECT_EQ(r.out + r.err, "") << args;
        }
    }
}

// The image built from a copy of txc004zt's source with 615.1 changed,
// 615.2 removed and 615.80 added (tests/dump/changed_image.cmake).
TEST(Diff, TellsExactlyTheChangedAddedAndRemovedMessages) {
    TempDir tmp;
    const fs::path shipped = image_path("txc004zt"), changed = cross_dir / "tests" / "txc004zt_changed.dll";
    std::string problem;
    // The old texts are read from the source instead of being written out here, so the expected
    // lines follow the catalog if its wording changes.
    auto original = dump::read_source_folder((source_root / "txc004zt").string(), problem);
    ASSERT_TRUE(original) << problem;
    std::string old1, old2;
    for (const Message& m : original->messages) {
        // encode_text() gives the text in the escaped form that the tool prints, so it can be put
        // straight into the expected line.
        if (m.group == 615 && m.number == 1) old1 = encode_text(m.text);
        if (m.group == 615 && m.number == 2) old2 = encode_text(m.text);
    }
    // An empty string here means that the message was not found or has no text, and the expected
    // output below would then prove little.
    ASSERT_FALSE(old1.empty() || old2.empty());

    // Within a group the removed messages come first, then the added ones, then each changed one
    // as a pair of old and new. 615.80 is therefore printed ahead of 615.1.
    RunResult r = run(std::string(TXCDIFF) + " " + q(shipped) + " " + q(changed), tmp.path());
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err, "");
    // clang-format off
    EXPECT_EQ(r.out, "group 615: 1 added, 1 removed, 1 changed\n"
                     "- 615.2 " + old2 + "\n"
                     "+ 615.80 Added: a text at the end\\s\n"
                     "< 615.1 " + old1 + "\n"
                     "> 615.1 Changed: the selector's title\n");
    // clang-format on

    r = run(std::string(TXCDIFF) + " --stat " + q(shipped) + " " + q(changed), tmp.path());
    EXPECT_EQ(r.status, 1);
    // Each noun in the total follows its own count: "1 group" but "0 header fields differ".
    EXPECT_EQ(r.out,
              "group 615: 1 added, 1 removed, 1 changed\n"
              "total: 1 added, 1 removed, 1 changed in 1 group; 0 header fields differ\n");

    // The other way round, and the image against the shipped source.
    const fs::path changed_gen = cross_dir / "gen" / "txc004zt_changed";
    // The shipped source gets the stamps of the changed image. Otherwise, in a build given a new
    // time, lines for the stamps would come before the group line that is checked first below.
    const fs::path source = as_built(source_root / "txc004zt", changed_gen, tmp.path());
    r = run(std::string(TXCDIFF) + " --stat " + q(changed) + " " + q(source), tmp.path());
    EXPECT_EQ(r.status, 1);
    // Swapping the sides turns 615.80 into the removed message and 615.2 into the added one, so
    // the counts stay at one each.
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "group 615: 1 added, 1 removed, 1 changed");
    r = run(std::string(TXCDUMP) + " --verify " + q(changed) + " " + q(source), tmp.path());
    EXPECT_EQ(r.status, 1);
    // --verify takes the image as the old side and the source as the new one, so a message that
    // only the source has is marked "+". The leading newline ties the match to the start of a
    // line.
    EXPECT_NE(r.out.find("\n+ 615.2 " + old2 + "\n"), std::string::npos) << r.out;
    // Against the changed source it was built from: equal.
    r = run(std::string(TXCDUMP) + " --verify " + q(changed) + " " +
                q(as_built(cross_dir / "dump" / "changed" / "txc004zt", changed_gen, tmp.path())),
            tmp.path());
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}

TEST(Diff, HeaderBoundAndEmptyEntriesBetweenTwoCatalogs) {
    TempDir tmp;
    RunResult r =
        run(std::string(TXCDIFF) + " " + q(image_path("txc004en")) + " " + q(image_path("txc004fr")), tmp.path());
    EXPECT_EQ(r.status, 1) << r.err;
    std::string problem;
    auto en = dump::read_image(image_path("txc004en").string(), problem);
    auto fr = dump::read_image(image_path("txc004fr").string(), problem);
    ASSERT_TRUE(en && fr) << problem;
    char tags[64];
    // The tag is built with snprintf because it needs eight zero-padded hex digits. The whole line
    // takes 29 characters, well within the buffer.
    std::snprintf(tags, sizeof tags, "tag 0x%08X -> 0x%08X\n", en->catalog.tag, fr->catalog.tag);
    // A line for each field that differs: the stamps do in the shipped
    // builds, not in a build given one new time.
    const auto field = [](const std::string& key, const std::string& a, const std::string& b) {
        // An equal field gives an empty string, which drops out of the concatenation below, so one
        // expression serves whichever fields differ.
        return a == b ? std::string() : key + " " + a + " -> " + b + "\n";
    };
    const auto quoted = [](const std::string& s) { return "\"" + s + "\""; };
    const Stamps &ens = en->catalog.stamps, &frs = fr->catalog.stamps;
    // Everything before the group bound is compared as a whole, which fixes the order of the
    // header lines and lets no other line in. Without a bound line find() gives npos, the whole
    // output is taken and the check fails.
    EXPECT_EQ(r.out.substr(0, r.out.find("group bound")),
              "name \"txc004en\" -> \"txc004fr\"\n" + std::string(tags) +
                  field("build_date", quoted(ens.build_date), quoted(frs.build_date)) +
                  field("build_time", std::to_string(ens.build_time), std::to_string(frs.build_time)) +
                  field("file_time", std::to_string(ens.file_time), std::to_string(frs.file_time)) +
                  field("build_unit", quoted(ens.build_unit), quoted(frs.build_unit)) +
                  field("area_path", quoted(ens.area_path), quoted(frs.area_path)));
    EXPECT_NE(r.out.find("group bound " + std::to_string(en->group_bound) + " -> " + std::to_string(fr->group_bound) +
                         "\n"),
              std::string::npos);
    // The model-level counts against what the output says.
    const dump::CatalogDiff d = dump::compare(en->catalog, fr->catalog);
    // Each group line is rebuilt from the library's own comparison and looked for together with
    // its newline. A line that ends at "changed" thus cannot match one that goes on with the empty
    // entries.
    for (const dump::GroupDiff& g : d.groups) {
        std::string line = "group " + std::to_string(g.group) + ": " + std::to_string(g.added.size()) + " added, " +
                           std::to_string(g.removed.size()) + " removed, " + std::to_string(g.changed.size()) +
                           " changed";
        // The empty entries are mentioned only when their number differs between the two sides.
        if (g.empty_a != g.empty_b)
            line += "; empty entries " + std::to_string(g.empty_a) + " -> " + std::to_string(g.empty_b);
        EXPECT_NE(r.out.find(line + "\n"), std::string::npos) << line;
    }
}

TEST(Dump, RefusesAnOutputItCannotWriteWholeAndLeavesNothing) {
    TempDir tmp;
    const fs::path image = image_path("txc004zt");
    // Three states of the target are prepared: "full" already holds a file, "empty" exists with
    // nothing in it, and "missing" is not created, so that even the parent of its target is
    // absent.
    fs::create_directories(tmp.path() / "full" / "txc004zt");
    write_file(tmp.path() / "full" / "txc004zt" / "615.txt", "group 615\n1 Mine\n");
    fs::create_directories(tmp.path() / "empty" / "txc004zt");
    write_file(tmp.path() / "plain", "x");
    struct Case {
        fs::path out;
        int status;
        std::string error;  // the end of the one line on stderr
    } cases[] = {
        {tmp.path() / "other", 2, "the folder must be named after its catalog, \"txc004zt\", for the builder to read it"},
        {tmp.path() / "full" / "txc004zt", 2, "exists and is not empty"},
        {tmp.path() / "missing" / "txc004zt", 2, "cannot create a folder here: No such file or directory"},
        {tmp.path() / "empty" / "txc004zt", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        RunResult r = run(std::string(TXCDUMP) + " " + q(image) + " -o " + q(c.out), tmp.path());
        EXPECT_EQ(r.status, c.status);
        if (c.status) {
            ASSERT_FALSE(r.err.empty());
            // Only the end of the message is compared, the expected words and the newline, which
            // leaves open what the tool puts before them.
            EXPECT_EQ(r.err.substr(r.err.size() - c.error.size() - 1), c.error + "\n") << r.err;
            // One newline, together with the check of the ending, means that the error is a single
            // line.
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        }
    }
    // The name is refused before anything is created, so not even an empty folder may be left.
    EXPECT_FALSE(fs::exists(tmp.path() / "other"));
    EXPECT_EQ(read_file(tmp.path() / "full" / "txc004zt" / "615.txt"), "group 615\n1 Mine\n") << "left as it was";
    // The user's file must be the only entry: a dump that stopped halfway would show up as further
    // files beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path() / "full" / "txc004zt"), fs::directory_iterator()), 1);
    EXPECT_TRUE(fs::exists(tmp.path() / "empty" / "txc004zt" / "catalog.txt")) << "an empty folder is filled";
    for (const char* parent : {"", "full", "empty"})
        for (const auto& e : fs::directory_iterator(tmp.path() / parent))
            EXPECT_EQ(e.path().filename().string().find(".txcdump-"), std::string::npos) << e.path();
}

TEST(Tools, UsageAndInputsThatAreNoCatalog) {
    TempDir tmp;
    write_file(tmp.path() / "plain.dll", "not an image");
    // This folder stays empty, so txcdiff finds no catalog.txt in it and must name that file in
    // its error.
    fs::create_directories(tmp.path() / "nocatalog");
    const std::string zt = q(image_path("txc004zt"));
    // The first six commands lack an argument or have an unknown option; the others are well
    // formed but name an input that cannot be read as a catalog. /dev/zero has no end, so it has
    // to be refused by its kind and not by reading it through.
    struct Case {
        std::string command;
        std::string error;  // what stderr says; "" for the usage text
    } cases[] = {
        {TXCDUMP, ""},
        {std::string(TXCDUMP) + " " + zt + " -o", ""},
        {std::string(TXCDUMP) + " --verify " + zt, ""},
        {std::string(TXCDUMP) + " " + zt + " --bogus", ""},
        {std::string(TXCDIFF) + " " + zt, ""},
        {std::string(TXCDIFF) + " --nonesuch " + zt + " " + zt, ""},
        {std::string(TXCDUMP) + " " + q(tmp.path() / "plain.dll"),
         (tmp.path() / "plain.dll").string() + ": error: not a PE32 image: no DOS header"},
        {std::string(TXCDUMP) + " " + q(tmp.path() / "missing.dll"),
         (tmp.path() / "missing.dll").string() + ": error: cannot open: No such file or directory"},
        {std::string(TXCDUMP) + " " + q(tmp.path()), tmp.path().string() + ": error: a folder, not a file"},
        {std::string(TXCDUMP) + " /dev/zero", "/dev/zero: error: not a regular file"},
        {std::string(TXCDIFF) + " " + zt + " " + q(tmp.path() / "nocatalog"),
         "nocatalog/catalog.txt: error: cannot read the catalog header"},
        {std::string(TXCDUMP) + " --verify " + q(tmp.path() / "plain.dll") + " " + q(source_root / "txc004zt"),
         (tmp.path() / "plain.dll").string() + ": error: not a PE32 image"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        RunResult r = run(c.command, tmp.path());
        // Wrong usage and unreadable input share status 2 and leave stdout empty, so a caller
        // never takes a failure for a dump or a difference.
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        // Only the start of the usage text is fixed, so its wording can change without touching
        // this test.
        if (c.error.empty()) EXPECT_EQ(r.err.substr(0, 7), "usage: ") << r.err;
        else EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace txc::test
