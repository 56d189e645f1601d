// The stamps this build generated for each image: those of its catalog
// source, or, for a build given a new time (TXC_STAMP_TIME), that time, its
// day and a file time a few seconds later on the same day. The image tests
// compare every image with these generated stamps (tests/build_stamps.h).
#include "tests/build_stamps.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>

#include "source/source.h"
#include "source/stamp_time.h"

namespace txc {
namespace {

namespace fs = std::filesystem;

// "Mmm dd yyyy", as the build date reads, from the C library's calendar.
std::string day_of(uint32_t seconds) {
    const time_t t = seconds;
    struct tm tm;
    gmtime_r(&t, &tm);
    char day[16];
    std::strftime(day, sizeof day, "%b %e %Y", &tm);
    return day;
}

// The catalog source an image's generated folder was built from: the
// folder of the first file its listing names.
std::optional<fs::path> source_of(const fs::path& gen) {
    std::ifstream listing(gen / "catalog_files.txt");
    std::string first;
    if (!std::getline(listing, first) || first.empty()) return std::nullopt;
    return fs::path(first).parent_path();
}

TEST(BuildStamps, AreTheSourcesOrThoseOfTheGivenTime) {
    const std::string given = TXC_STAMP_TIME;
    const std::optional<uint32_t> stamp_time = parse_stamp_time(given);
    ASSERT_TRUE(given.empty() || stamp_time) << "TXC_STAMP_TIME " << given;

    std::set<std::string> checked;
    for (const fs::directory_entry& e : fs::directory_iterator(TXC_GEN_DIR)) {
        const std::optional<fs::path> src = source_of(e.path());
        if (!src) continue;  // not an image's folder
        SCOPED_TRACE(e.path().string());
        build_stamps::Stamps built;
        ASSERT_EQ(build_stamps::read(e.path().string(), built), "");
        Diagnostics diags;
        const std::optional<CatalogSource> header = read_catalog_header(*src, diags);
        ASSERT_TRUE(header) << src->string();
        const Stamps& source_stamps = header->stamps;

        EXPECT_EQ(built.name, header->name);
        EXPECT_EQ(built.build_unit, source_stamps.build_unit);
        EXPECT_EQ(built.area_path, source_stamps.area_path);
        if (!stamp_time) {
            EXPECT_EQ(built.build_date, source_stamps.build_date);
            EXPECT_EQ(built.build_time, source_stamps.build_time);
            EXPECT_EQ(built.file_time, source_stamps.file_time);
        } else {
            EXPECT_EQ(built.build_time, *stamp_time);
            EXPECT_GE(built.file_time, *stamp_time);
            EXPECT_LE(built.file_time, *stamp_time + file_time_delay);
            if (day_of(*stamp_time + file_time_delay) == day_of(*stamp_time)) {
                EXPECT_EQ(built.file_time, *stamp_time + file_time_delay);
            }
        }
        // Both times fall on the day the build date names.
        EXPECT_EQ(day_of(built.build_time), built.build_date);
        EXPECT_EQ(day_of(built.file_time), built.build_date);
        checked.insert(built.name);
    }
    // Every catalog of the tree was built and checked here.
    for (const fs::directory_entry& e : fs::directory_iterator(TXC_CATALOGS_DIR))
        if (fs::exists(e.path() / "catalog.txt")) {
            EXPECT_EQ(checked.count(e.path().filename().string()), 1u) << e.path();
        }
}

}  // namespace
}  // namespace txc
