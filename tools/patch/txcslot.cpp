// txcslot: shows and fills the patch slots of a built message image.
//
//   txcslot IMAGE.dll show                      both slots' values
//   txcslot IMAGE.dll set hotfix VALUE          the hotfix slot
//   txcslot IMAGE.dll set description VALUE     the description slot
//
// A value is printable ASCII and fits behind the slot's key; the rest of
// the slot becomes blanks. The file is replaced in one step, so a refused
// or interrupted run leaves it as it was; it keeps its mode and owner, and a
// link is followed to the file it names. A file that the user may not write,
// or that has no write bit (`chmod a-w`), is refused, and so is one with
// several hard links, which replacing it would part. Two runs on one file
// take turns: each sets its slot in what the other wrote.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "common/atomic_file.h"
#include "patch/slots.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: txcslot IMAGE.dll show\n"
                 "       txcslot IMAGE.dll set hotfix VALUE\n"
                 "       txcslot IMAGE.dll set description VALUE\n");
    return 2;
}

int fail(const std::string& path, const std::string& problem) {
    std::fprintf(stderr, "%s: error: %s\n", path.c_str(), problem.c_str());
    return 1;
}


}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    const std::string path = argv[1], command = argv[2];
    const bool show = command == "show" && argc == 3;
    const bool set = command == "set" && argc == 5;
    if (!show && !set) return usage();

    // A link stays a link: the file it names is the one read and replaced.
    std::string problem;
    const std::filesystem::path target = txc::write_target(path, problem);
    if (target.empty()) return fail(path, problem);
    // Setting a slot is a read-modify-write: a second run waits for the first.
    std::optional<txc::FileLock> lock;
    if (set) {
        if (std::string refusal = txc::check_replaceable(target); !refusal.empty()) return fail(path, refusal);
        lock = txc::FileLock::file(target, problem);
        if (!lock) return fail(path, problem);
    }
    std::string bytes;
    if (!txc::read_file(target, bytes, problem)) return fail(path, "cannot read the file: " + problem);
    auto file = txc::pe::PeFile::read(std::move(bytes), problem);
    if (!file) return fail(path, "not a message image: " + problem);

    if (show) {
        std::vector<txc::slots::Slot> slots;
        problem = txc::slots::find_slots(*file, slots);
        if (!problem.empty()) return fail(path, problem);
        for (const auto& s : slots) std::printf("%-12s \"%s\"\n", std::string(s.kind->name).c_str(), s.value.c_str());
        return 0;
    }

    std::string patched;
    problem = txc::slots::patch(*file, argv[3], argv[4], patched);
    if (!problem.empty()) return fail(path, problem);
    problem = txc::write_file_atomically(target, patched);
    if (!problem.empty()) return fail(path, problem);
    return 0;
}
