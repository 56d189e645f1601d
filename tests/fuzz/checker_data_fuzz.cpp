// Fuzz target for the checker's data files: the input is split at its first
// NUL byte into an expected-figures file and a shape file (whose "like" lines
// may name txc004en, whose shape is fixed). Each is read; every figure that
// reads is compared with a few computed values, the extremes among them. No
// crash, no overflow, no hang.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "checker/expect.h"
#include "checker/shape.h"

namespace {

void require(bool ok) {
    if (!ok) std::abort();
}

// The data folder, beside the run (its working folder): the shape file is
// written there for each input.
const std::filesystem::path& data_dir() {
    static const std::filesystem::path dir = [] {
        const std::filesystem::path d = std::filesystem::current_path() / "checker-data-fuzz";
        std::filesystem::create_directories(d);
        std::ofstream(d / "txc004en.shape")
            << "catalog txc004en\ngroup 54: 1-20\ngroup 58: 1-37 65-77\ngroup 205: 1-5\nempty 205: 2 4\n";
        return d;
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t nul = input.find('\0');
    const std::string figures = input.substr(0, nul);
    const std::string shape = nul == std::string::npos ? std::string() : input.substr(nul + 1);

    txc::Diagnostics diags;
    if (auto e = txc::cat::parse_expected("fuzz.figures", figures, diags)) {
        for (const txc::cat::ExpectedFigure& f : e->figures) {
            require(!f.value.empty());
            for (const char* actual : {"0", "1", "87", "999999999999999", "9223372036854775807", "", "54 169"})
                txc::cat::figure_matches(actual, f.value);
        }
        txc::cat::compare({{"entries", "44"}}, &*e);
    }

    std::ofstream(data_dir() / "txc073en.shape", std::ios::binary | std::ios::trunc) << shape;
    if (auto s = txc::cat::read_shape(data_dir(), "txc073en", diags)) {
        for (const auto& [g, numbers] : s->groups) {
            require(g >= 0 && g <= 32767);
            for (size_t i = 0; i < numbers.size(); ++i) {
                require(numbers[i] >= -32768 && numbers[i] <= 32767);
                if (i > 0) require(numbers[i - 1] < numbers[i]);
            }
            txc::cat::ranges_text(numbers);
        }
        s->entries();
    }
    return 0;
}
