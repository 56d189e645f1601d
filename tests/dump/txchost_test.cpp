// txchost under Wine on damaged copies of a real image: every address it
// follows is checked against the loaded image's sections first, so a wild
// pointer gives one line and exit status 3, and a fault inside the image's
// own code one line and exit status 4, never the system's crash report. And
// it loads exactly the file it is given: a local copy by a relative name is
// that copy, not the image of the same name beside the program.
#include <gtest/gtest.h>

#include <functional>

#include "dump/image_reader.h"
#include "pe/pe_file.h"
#include "tests/image_file/built_images.h"

namespace fs = std::filesystem;

namespace txc::test {
namespace {

// txchost.exe under Wine with the test prefix, from the folder `cwd`.
RunResult txchost(const fs::path& cwd, const std::string& args, const fs::path& scratch) {
    return run("cd " + shell_quoted(cwd.string()) + " && " + shell_quoted(TXC_WINE_RUN) + " " +
                   shell_quoted(TXCHOST_EXE) + " " + args,
               scratch);
}

struct Original {
    std::string bytes;
    dump::ImageCatalog image;
    std::optional<pe::PeFile> pe;
    Original() : bytes(image_bytes("txc004zt")) {
        std::string problem;
        auto read = dump::read_image_bytes(bytes, "txc004zt", problem);
        if (read) image = *read;
        else ADD_FAILURE() << problem;
        pe = pe::PeFile::read(bytes, problem);
    }
    size_t at(uint32_t rva) const { return pe->rva_to_offset(rva).value_or(0); }
    uint32_t va(uint32_t rva) const { return pe->image_base() + rva; }
    const dump::ImagePlaces& places() const { return image.places; }
    // The file offset of mcn_main's slot in the export address table.
    size_t export_slot(const char* name) const {
        pe::ExportTable table;
        EXPECT_EQ(pe->exports(table), "");
        const size_t dir = at(pe->directory(pe::Directory::exports).rva);
        for (const pe::Export& e : table.named)
            if (e.name == name) return at(get32(bytes, dir + 28)) + 4 * (e.ordinal - table.ordinal_base);
        ADD_FAILURE() << "no export " << name;
        return 0;
    }
};

std::string hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", v);
    return buf;
}

constexpr uint32_t wild = 0x7FFF0000;

TEST(Txchost, DamagedImagesGiveOneLineAndAClearStatus) {
    const Original o;
    ASSERT_FALSE(o.image.catalog.messages.empty());
    const txc::Message& first = o.image.catalog.messages.front();
    const std::string key = std::to_string(first.group) + " " + std::to_string(first.number);
    using O = const Original&;
    struct Case {
        const char* what;
        std::function<void(O, std::string&)> damage;
        std::string args;
        int status;
        std::function<std::string(O)> line;  // stderr after "txchost: COPY: "
    };
    const Case cases[] = {
        {"a wild catalog list", [](O o, std::string& b) { put32(b, o.at(o.places().record + 84), wild); }, "info", 3,
         [](O) { return "damaged image: the catalog list at " + hex(wild) + " lies outside the image"; }},
        {"a wild descriptor", [](O o, std::string& b) { put32(b, o.at(o.places().catalog_list), wild); }, "info", 3,
         [](O) { return "damaged image: the catalog descriptor at " + hex(wild) + " lies outside the image"; }},
        {"a lookup routine in data",
         [](O o, std::string& b) { put32(b, o.at(o.places().descriptor + 24), o.va(o.places().descriptor)); }, key, 3,
         [](O o) {
             return "damaged image: the lookup routine at " + hex(o.va(o.places().descriptor)) +
                    " lies outside the image's code";
         }},
        {"a wild lookup routine", [](O o, std::string& b) { put32(b, o.at(o.places().descriptor + 24), wild); }, key, 3,
         [](O) { return "damaged image: the lookup routine at " + hex(wild) + " lies outside the image's code"; }},
        {"a wild copyright text", [](O o, std::string& b) { put32(b, o.at(o.places().record + 88), wild); }, "info", 3,
         [](O) { return "damaged image: the record's copyright text at " + hex(wild) + " lies outside the image"; }},
        {"a wild mcn_main", [](O o, std::string& b) { put32(b, o.export_slot("mcn_main"), 0x00F00000); }, "info", 3,
         [](O o) { return "damaged image: mcn_main at " + hex(o.va(0x00F00000)) + " lies outside the image's code"; }},
        {"a wild tkvercn1", [](O o, std::string& b) { put32(b, o.export_slot("tkvercn1"), 0x00F00000); }, "version", 3,
         [](O o) { return "damaged image: tkvercn1 at " + hex(o.va(0x00F00000)) + " lies outside the image's code"; }},
        {"the record's magic", [](O o, std::string& b) { put32(b, o.at(o.places().record + 24), 0); }, "info", 3,
         [](O) { return std::string("not a message image: the record's magic is wrong"); }},
        {"a wild word of the Version-Control Record",
         [](O o, std::string& b) { put32(b, o.at(o.places().version_record + 20), wild); }, "version", 3,
         [](O) { return std::string("damaged image: word 5 of the Version-Control Record points outside the image"); }},
        {"a wild text", [](O o, std::string& b) { put32(b, o.at(o.places().entries + 4), wild); }, key, 3,
         [&](O) {
             return "damaged image: the text of group " + std::to_string(first.group) + ", number " +
                    std::to_string(first.number) + " lies outside the image";
         }},
        {"a group row whose run reaches far past the entries",
         [](O o, std::string& b) {
             put32(b, o.at(o.places().group_count_table + 4 * static_cast<uint32_t>(o.image.group_bound)), 0x01000000);
         },
         key, 4, [](O) { return std::string("damaged image: its code faulted (exception 0xC0000005 at "); }},
    };
    TempDir tmp;
    const fs::path copy = tmp.path() / "damaged.dll";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = o.bytes;
        c.damage(o, bytes);
        ASSERT_NE(bytes, o.bytes);
        write_file(copy, bytes);
        const RunResult r = txchost(tmp.path(), "damaged.dll " + c.args, tmp.path());
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.out, "");
        const std::string line = "txchost: damaged.dll: " + c.line(o);
        EXPECT_EQ(r.err.substr(0, line.size()), line) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    // The undamaged copy answers every command.
    write_file(copy, o.bytes);
    for (const std::string& args : {std::string("info"), std::string("version"), key}) {
        const RunResult r = txchost(tmp.path(), "damaged.dll " + args, tmp.path());
        EXPECT_EQ(r.status, 0) << args << ": " << r.err;
    }
}

// A copy in the current folder under the name of an image that lies beside
// txchost.exe: the copy is what answers, by a relative name, by a name with
// "./" and by its full path.
TEST(Txchost, LoadsTheFileItIsGivenNotOneOfTheSameName) {
    TempDir tmp;
    const fs::path local = tmp.path() / "local";
    fs::create_directories(local);
    ASSERT_TRUE(fs::exists(fs::path(TXCHOST_EXE).parent_path() / "txc004en.dll"));
    std::string problem;
    auto zt = dump::read_image(image_path("txc004zt").string(), problem);
    ASSERT_TRUE(zt) << problem;
    const txc::Message& m = zt->catalog.messages.front();
    const std::string key = std::to_string(m.group) + " " + std::to_string(m.number);

    // Another catalog under the name txc004en.dll.
    fs::copy_file(image_path("txc004zt"), local / "txc004en.dll");
    for (const std::string& name :
         {std::string("txc004en.dll"), std::string("./txc004en.dll"), (local / "txc004en.dll").string()}) {
        SCOPED_TRACE(name);
        RunResult r = txchost(local, shell_quoted(name) + " " + key, tmp.path());
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, m.text + "\n") << "the text of txc004zt, not of the txc004en beside the program";
        r = txchost(local, shell_quoted(name) + " info", tmp.path());
        EXPECT_NE(r.out.find("catalog_name      \"txc004zt\""), std::string::npos) << r.out;
    }

    // txc004en itself, its hotfix slot filled by txcslot.
    fs::remove(local / "txc004en.dll");
    fs::copy_file(image_path("txc004en"), local / "txc004en.dll");
    RunResult slot =
        run(std::string(TXCSLOT) + " " + shell_quoted((local / "txc004en.dll").string()) + " set hotfix HF-LOCAL-COPY",
            tmp.path());
    ASSERT_EQ(slot.status, 0) << slot.err;
    const RunResult r = txchost(local, "./txc004en.dll version", tmp.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"ZOR_VERSION_HOTFIX_NUMBER=HF-LOCAL-COPY "), std::string::npos) << r.out;
}

}  // namespace
}  // namespace txc::test
