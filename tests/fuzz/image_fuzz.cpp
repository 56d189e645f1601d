// Fuzz target for the image reader of txcdump and txcdiff, seeded from a
// real image: any input is read as an image file. A read either fails with
// one line naming the file, or gives a catalog that the tables can hold
// (sorted runs, texts of UTF-8 without a NUL) and that comes back unchanged
// through the source folder that txcdump would write, when the source
// reader accepts that folder. Anything else is a crash.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "builder/emit.h"
#include "dump/catalog_files.h"
#include "dump/diff.h"
#include "dump/image_reader.h"

namespace {

void require(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string problem;
    auto image =
        txc::dump::read_image_bytes(std::string(reinterpret_cast<const char*>(data), size), "fuzz.dll", problem);
    if (!image) {
        require(problem.rfind("fuzz.dll: error: ", 0) == 0 && problem.find('\n') == std::string::npos);
        return 0;
    }
    require(problem.empty());
    const txc::CatalogSource& c = image->catalog;
    require(!c.messages.empty());
    for (size_t i = 0; i < c.messages.size(); ++i) {
        const txc::Message& m = c.messages[i];
        require(m.group >= 0 && m.group <= image->group_bound);
        require(m.number >= -32768 && m.number <= 32767);
        require(m.text.find('\0') == std::string::npos);
        size_t offset;
        std::string why;
        require(txc::valid_utf8(m.text, offset, why));
        if (i > 0) {
            const txc::Message& p = c.messages[i - 1];
            require(p.group < m.group || (p.group == m.group && p.number < m.number));
        }
    }
    require(c.messages.back().group == image->group_bound);
    const txc::CatalogLayout layout = txc::lay_out(c);
    require(layout.entries.size() == c.messages.size() && layout.group_bound == image->group_bound);
    txc::emit_dump(c, layout);

    std::string problems;
    auto back = txc::dump::read_back(c.name, txc::dump::source_files(c, "fuzz.dll"), problems);
    if (back) require(txc::dump::compare(c, *back).equal());
    else require(!problems.empty());
    return 0;
}
