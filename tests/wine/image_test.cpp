// Loads one built message image under Wine, binds it the way the host does
// and checks the image interface and the catalog against the builder's dump
// of the catalog source.
//
//   image_test IMAGE.dll MESSAGES.dump [--rebase]
//
// --rebase first reserves the image's preferred base address, so that the
// loader must put it elsewhere and apply the address fix-ups.
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "host/host.h"
#include "tests/build_stamps.h"
#include "tests/wine/check.h"
#include "tests/wine/dump.h"
#include "tests/wine/preferred_base.h"

namespace {

using Stamps = build_stamps::Stamps;
using Dump = catalog_dump::Dump;
using DumpEntry = catalog_dump::Entry;

// Writes two digits for each byte, so equal strings mean equal memory and a failed comparison
// shows the offset of the difference: byte n is at characters 2n and 2n + 1.
std::string hex_bytes(const void* p, size_t n) {
    std::string s;
    char buf[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%02X", static_cast<const unsigned char*>(p)[i]);
        s += buf;
    }
    return s;
}

// Looks up through the descriptor's routine; a failed lookup must store null
// over whatever the text pointer held.
int lookup(const host::Image& image, int32_t group, int32_t number, const char*& text) {
    // The filler is neither null nor a real text, so a routine that returns -1 without touching
    // the pointer fails the callers' null test.
    text = reinterpret_cast<const char*>(0x5A5A5A5A);
    return image.lookup(group, number, &text);
}

// Builds the expected 96 bytes of the record and compares them in one go. The buffer starts
// zeroed, so bytes that no memcpy fills must be zero in the image too. Address fields can't be
// constants: they are either computed from where the image was loaded or copied from the image and
// checked separately.
void check_record(const host::Image& image, const Stamps& s) {
    const unsigned char* r = reinterpret_cast<const unsigned char*>(image.record);
    std::string expect(96, '\0');
    std::memcpy(&expect[0], "ZOR_Image_Information=", 22);
    // The length is given explicitly because the literal contains zero bytes, at which a string
    // function would stop.
    std::memcpy(&expect[24], "\xED\xEB\xBD\xB0\x08\x00\x00\x00", 8);
    std::memcpy(&expect[32], "9.03", 4);
    std::memcpy(&expect[38], "9.03.01M2P081512", 16);
    std::memcpy(&expect[58], s.build_date.data(), s.build_date.size());
    // The catalog list must start directly behind the 96-byte record. Computing it from the
    // record's loaded address makes the check hold after a rebase as well, where it shows that
    // this pointer was fixed up.
    uint32_t list = reinterpret_cast<uintptr_t>(image.record) + 96;
    std::memcpy(&expect[84], &list, 4);
    std::memcpy(&expect[88], r + 88, 4);  // the copyright address, checked below
    // Four bytes take in the literal's terminating zero.
    std::memcpy(&expect[92], "001", 4);
    CHECK_EQ(hex_bytes(r, 96), hex_bytes(expect.data(), 96));

    const char* copyright = image.record->copyright;
    CHECK_EQ(std::strlen(copyright), 88u);
    CHECK_EQ(copyright[0], ' ');
    // Accepts 0x20 to 0x7E. Bytes from 0x80 up fail whether char is signed or not, since they are
    // then either negative or too large.
    CHECK(std::all_of(copyright, copyright + 88, [](char c) { return c >= 0x20 && c < 0x7F; }));
    CHECK(std::strstr(copyright, "2016") != nullptr);

    // The catalog list: one descriptor, then null.
    CHECK_EQ(static_cast<const void*>(image.record->catalog_list), static_cast<const void*>(r + 96));
    CHECK(image.record->catalog_list[0] != nullptr);
    CHECK(image.record->catalog_list[1] == nullptr);

    // The descriptor is compared in the same way over 48 bytes. The four bytes at offset 24 and
    // the four at offset 36 are copied from the image itself, so this comparison says nothing
    // about them.
    const unsigned char* d = reinterpret_cast<const unsigned char*>(image.descriptor);
    std::string dexpect(48, '\0');
    std::memcpy(&dexpect[0], "\x00\x00\xFF\xFF\x00\x04\x00\x00\x00\x04\x00\x00", 12);
    std::memcpy(&dexpect[12], s.name.data(), s.name.size());
    std::memcpy(&dexpect[24], d + 24, 4);
    std::memcpy(&dexpect[28], "\x01\x00\x00\x00\xD3\x25\x00\x00", 8);
    std::memcpy(&dexpect[36], d + 36, 4);
    std::memcpy(&dexpect[40], "\x0F\x00\x00\x00", 4);
    CHECK_EQ(hex_bytes(d, 48), hex_bytes(dexpect.data(), 48));
    // The subtraction is unsigned, so a routine below the module's base wraps to a huge value and
    // fails as surely as one more than 1 MiB above it.
    CHECK(reinterpret_cast<uintptr_t>(image.lookup) - reinterpret_cast<uintptr_t>(image.module) < 0x100000);
}

// Binding again with another context, another word or a null context must keep returning the one
// record. The null binding comes last, so the catalog checks that main runs afterwards work on an
// image bound that way.
void check_binding(const host::Image& image) {
    int a = 0, b = 0;
    const ImageInformationRecord* r1 = image.mcn_main(&a, 0);
    const ImageInformationRecord* r2 = image.mcn_main(&b, 0xDEADBEEF);
    const ImageInformationRecord* r3 = image.mcn_main(nullptr, 7);
    CHECK_EQ(static_cast<const void*>(r1), static_cast<const void*>(image.record));
    CHECK_EQ(static_cast<const void*>(r2), static_cast<const void*>(r1));
    CHECK_EQ(static_cast<const void*>(r3), static_cast<const void*>(r1));
}

// Finds the entry point through the PE headers, as the loader does, by adding its relative address
// to the module's base.
void check_entry_point(const host::Image& image) {
    auto base = reinterpret_cast<const unsigned char*>(image.module);
    auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    auto nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
    CHECK(nt->OptionalHeader.AddressOfEntryPoint != 0);
    auto entry = reinterpret_cast<BOOL(WINAPI*)(HINSTANCE, DWORD, LPVOID)>(const_cast<unsigned char*>(base) +
                                                                           nt->OptionalHeader.AddressOfEntryPoint);
    // Reasons 0 to 3 are process detach, process attach, thread attach and thread detach. These
    // are plain calls, so the module stays loaded throughout, and the later catalog lookups must
    // still work after the image has been told of a detach.
    for (DWORD reason = 0; reason <= 3; ++reason) CHECK_EQ(entry(image.module, reason, nullptr), 1);
}

// Looks at the version data by two routes: the raw resource in the loaded module for its presence
// and size, then the Windows version functions on the module's file for the values.
void check_version_resource(const host::Image& image, const Stamps& s) {
    HRSRC res = FindResourceExW(image.module, MAKEINTRESOURCEW(16), MAKEINTRESOURCEW(1),
                                MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    CHECK(res != nullptr);
    if (!res) return;
    CHECK_EQ(SizeofResource(image.module, res), 988ul);

    char path[MAX_PATH];
    GetModuleFileNameA(image.module, path, sizeof path);
    DWORD handle, size = GetFileVersionInfoSizeA(path, &handle);
    std::vector<char> data(size);
    CHECK(size && GetFileVersionInfoA(path, 0, size, data.data()));
    // Stays null if the query fails, and the return below then keeps the field checks from reading
    // through it.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT len = 0;
    CHECK(VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&fixed), &len));
    if (!fixed) return;
    // The high half holds the first part of the version and the low half the second, so this is
    // 9302.1.
    CHECK_EQ(fixed->dwFileVersionMS, (9302ul << 16) | 1);
    CHECK_EQ(fixed->dwFileVersionLS, (unsigned long)s.file_time);
    CHECK_EQ(fixed->dwProductVersionMS, (9302ul << 16) | 1);
    CHECK_EQ(fixed->dwProductVersionLS, 0ul);
    CHECK_EQ(fixed->dwFileOS, 4ul);
    CHECK_EQ(fixed->dwFileType, 1ul);
    // The three fields are joined with OR, so the result is zero only if each of them is.
    CHECK_EQ(fixed->dwFileFlagsMask | fixed->dwFileFlags | fixed->dwFileSubtype, 0ul);

    // The file's own time lies on the day its build date names.
    time_t t = static_cast<time_t>(s.file_time);
    // UTC keeps the computed day independent of the time zone of the machine that runs the test.
    const struct tm* tm = ::gmtime(&t);
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char day[16];
    // The day is padded with a blank, not a zero, so the fifth of August gives "Aug  5" with two
    // spaces. tm_year counts from 1900, hence the addition.
    std::snprintf(day, sizeof day, "%s %2d %d", months[tm->tm_mon], tm->tm_mday, tm->tm_year + 1900);
    CHECK_EQ(std::string(day), s.build_date);

    auto value = [&](const char* key) {
        std::string q = std::string("\\StringFileInfo\\040904e4\\") + key;
        char* v = nullptr;
        UINT n = 0;
        return VerQueryValueA(data.data(), q.c_str(), reinterpret_cast<void**>(&v), &n) && v ? std::string(v)
                                                                                             : std::string("<none>");
    };
    CHECK_EQ(value("FileVersion"), "9302.01." + std::to_string(s.high()) + "." + std::to_string(s.low()));
    CHECK_EQ(value("InternalName"), s.name);
    CHECK_EQ(value("OriginalFilename"), s.name + ".dll");
    CHECK_EQ(value("ProductVersion"), std::string("9302.01"));
    CHECK_EQ(value("LegalCopyright"), std::string(""));
    CHECK(value("CompanyName").size() >= 18 && value("CompanyName").size() <= 19);
    CHECK_EQ(value("ProductName"), value("FileDescription"));
}

// Every message of the source, and the numbers and groups around them.
void check_catalog(const host::Image& image, const Dump& dump) {
    const char* text;
    // This map and the address set below test sharing in both directions: one text id must have
    // one address, and two ids must not have the same one.
    std::map<long, const char*> address_of;  // text id -> address
    std::set<const char*> addresses;
    std::map<int, std::pair<int, int>> range;  // group -> lowest, highest number
    // Empty entries are recorded here too, so the scan for absent numbers passes over them; they
    // are checked in the loop below.
    std::set<std::pair<int, int>> present;
    long bad_texts = 0, bad_shares = 0;
    for (const DumpEntry& e : dump.entries) {
        present.insert({e.group, e.number});
        auto [it, fresh] = range.emplace(e.group, std::make_pair(e.number, e.number));
        // Widens the group's range, so the numbers 3, 1 and 7 in any order end as 1 to 7.
        if (!fresh) it->second = {std::min(it->second.first, e.number), std::max(it->second.second, e.number)};
        int rc = lookup(image, e.group, e.number, text);
        // An empty entry must look to the caller exactly like a message that does not exist.
        if (e.text_id < 0) {
            bad_texts += !CHECK(rc == -1 && text == nullptr);
            continue;
        }
        // The order of the conditions matters, since a string can't be built from a null pointer.
        // A wrong text is left out of the address bookkeeping, so it does not cause further
        // sharing failures.
        if (!CHECK(rc == 0 && text && std::string(text) == e.text)) {
            ++bad_texts;
            continue;
        }
        auto [at, first] = address_of.emplace(e.text_id, text);
        // CHECK hands back its result, so the failure is both recorded and counted. In the other
        // branch the casts to void pointers make CHECK_EQ compare and print addresses instead of
        // characters.
        if (first) bad_shares += !CHECK(addresses.insert(text).second);  // a new text has an address of its own
        else bad_shares += !CHECK_EQ(static_cast<const void*>(at->second), static_cast<const void*>(text));
        // The number is compared whole: adding 65536 must not find it.
        bad_texts += !CHECK(lookup(image, e.group, e.number + 65536, text) == -1 && text == nullptr);
        bad_texts += !CHECK(lookup(image, e.group, e.number - 65536, text) == -1 && text == nullptr);
    }
    CHECK_EQ(bad_texts, 0l);
    CHECK_EQ(bad_shares, 0l);

    // Numbers missing inside each group's range and just outside it.
    long found_absent = 0;
    // A group holding just 1 and 3 is scanned from -1 to 5, and -1, 0, 2, 4 and 5 must fail.
    // Misses are summed and checked once, so this scan adds a single check to the totals however
    // wide the ranges are.
    for (const auto& [group, r] : range)
        for (int n = r.first - 2; n <= r.second + 2; ++n)
            if (!present.count({group, n})) found_absent += !(lookup(image, group, n, text) == -1 && text == nullptr);
    CHECK_EQ(found_absent, 0l);

    // Groups below, between and above the populated ones, the bound itself,
    // and the extremes of the 32-bit arguments.
    const int first_number = dump.entries.front().number;
    long found_outside = 0;
    for (int g = -2; g <= dump.group_bound + 2; ++g) {
        if (range.count(g)) continue;
        for (int n : {first_number, 1, 0, -1}) found_outside += !(lookup(image, g, n, text) == -1 && text == nullptr);
    }
    CHECK_EQ(found_outside, 0l);
    // The bound is inclusive: it is a populated group itself, while the groups just above it must
    // fail.
    CHECK(range.count(dump.group_bound) == 1);
    // Adding or subtracting 65536 leaves the low 16 bits of the bound unchanged, so these calls
    // catch a group number that is cut to 16 bits.
    for (int32_t g : {INT32_MIN, INT32_MIN + 1, -65536 + dump.group_bound, 65536 + dump.group_bound, INT32_MAX,
                      dump.group_bound + 1})
        CHECK(lookup(image, g, first_number, text) == -1 && text == nullptr);
    // 32768 and -32769 are the first values on either side that a signed 16-bit number can't hold.
    for (int32_t n : {INT32_MIN, INT32_MAX, 32768, -32769})
        CHECK(lookup(image, dump.entries.front().group, n, text) == -1 && text == nullptr);

    // A failed lookup after a successful one leaves null, not the old text.
    const DumpEntry* found = nullptr;
    // Keeps the first entry that has a text. It stays null when the dump holds nothing but empty
    // entries, and the check below is then skipped.
    for (const DumpEntry& e : dump.entries)
        if (e.text_id >= 0) found = found ? found : &e;
    if (found) {
        const char* t = nullptr;
        // Calls the routine directly because the lookup helper would overwrite the pointer before
        // the second call, and the point is that t still holds the first text then.
        CHECK_EQ(image.lookup(found->group, found->number, &t), 0);
        CHECK(t != nullptr);
        CHECK_EQ(image.lookup(dump.group_bound + 1, 1, &t), -1);
        CHECK(t == nullptr);
    }
}

// Eight threads make a million lookups between them; each result equals
// the single-threaded one.
void check_threads(const host::Image& image, const Dump& dump) {
    std::vector<std::pair<int32_t, int32_t>> keys;
    uint32_t seed = 12345;
    // Steps a linear congruential generator and returns the value without its low 8 bits, which
    // repeat with a short period. The fixed seed gives the same keys on each run.
    auto next = [&]() { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    for (int i = 0; i < 4096; ++i) {
        const DumpEntry& e = dump.entries[next() % dump.entries.size()];
        // About half of the keys are taken unchanged from the dump. A quarter move the number by
        // -2 to 2 and a quarter take a group from -1 to one above the bound, so failing lookups
        // are mixed in.
        switch (next() % 4) {
            case 0: keys.push_back({e.group, e.number + static_cast<int32_t>(next() % 5) - 2}); break;
            case 1: keys.push_back({static_cast<int32_t>(next() % (dump.group_bound + 3)) - 1, e.number}); break;
            default: keys.push_back({e.group, e.number});
        }
    }
    std::vector<const char*> expected(keys.size());
    // Filled before any thread starts. A null here stands for a lookup that must fail.
    for (size_t i = 0; i < keys.size(); ++i) image.lookup(keys[i].first, keys[i].second, &expected[i]);

    // The workers share the image, keys and expected answers for reading, and each writes just its
    // own mismatch count. They don't use CHECK, because its counters are plain variables without a
    // lock.
    struct Worker {
        const host::Image* image;
        const std::vector<std::pair<int32_t, int32_t>>* keys;
        const std::vector<const char*>* expected;
        int index, count;
        long mismatches;
        static DWORD WINAPI run(void* arg) {
            Worker& w = *static_cast<Worker*>(arg);
            const size_t n = w.keys->size();
            for (int i = 0; i < w.count; ++i) {
                // The step 7 has no common factor with the 4096 keys, so a thread meets each key
                // once before it repeats any. Starting points lie 613 keys apart, so threads at
                // the same count ask for different messages.
                size_t k = (static_cast<size_t>(i) * 7 + w.index * 613) % n;
                const char* text = reinterpret_cast<const char*>(1);
                int rc = w.image->lookup((*w.keys)[k].first, (*w.keys)[k].second, &text);
                if (text != (*w.expected)[k] || rc != ((*w.expected)[k] ? 0 : -1)) ++w.mismatches;
            }
            return 0;
        }
    };
    const int threads = 8;
    std::vector<Worker> workers(threads);
    std::vector<HANDLE> handles;
    for (int t = 0; t < threads; ++t) {
        // The vector already has its full size, so the address handed to the thread stays valid
        // while it runs. Each worker makes 1000000 / 8 = 125000 lookups.
        workers[t] = {&image, &keys, &expected, t, 1000000 / threads, 0};
        handles.push_back(CreateThread(nullptr, 0, Worker::run, &workers[t], 0, nullptr));
    }
    // Waits for all threads, since the counts are read next and the workers point to local
    // variables of this function.
    WaitForMultipleObjects(threads, handles.data(), TRUE, INFINITE);
    for (HANDLE h : handles) CloseHandle(h);
    std::vector<long> mismatches;
    for (const Worker& w : workers) mismatches.push_back(w.mismatches);
    long total = 0;
    for (long m : mismatches) total += m;
    CHECK_EQ(total, 0l);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: image_test IMAGE.dll MESSAGES.dump [--rebase]\n");
        return 2;
    }
    const bool rebase = argc > 3 && std::strcmp(argv[3], "--rebase") == 0;
    Dump dump;
    if (!catalog_dump::read(argv[2], dump)) {
        std::fprintf(stderr, "image_test: cannot read %s\n", argv[2]);
        return 2;
    }
    // The stamps the build generated beside the dump.
    Stamps s;
    const std::string dump_path = argv[2];
    const std::string stamps_problem = build_stamps::read(dump_path.substr(0, dump_path.find_last_of("/\\")), s);
    if (!stamps_problem.empty()) {
        std::fprintf(stderr, "image_test: %s\n", stamps_problem.c_str());
        return 2;
    }
    CHECK_EQ(s.name, dump.name);

    void* reserved = nullptr;
    if (rebase) {
        // Must come before load_image, because the loader chooses the address while loading.
        CHECK(reserve_preferred_base());
    }
    int context = 0;
    host::Image image;
    std::string problem = host::load_image(argv[1], &context, image);
    // Stops here on a failed load, as the checks below call and read through the image's pointers.
    if (!CHECK_EQ(problem, std::string())) return check::report();
    // Each mode proves its own premise: a rebased run must not sit at the preferred base, and an
    // ordinary run must sit exactly there.
    if (rebase) CHECK(reinterpret_cast<uintptr_t>(image.module) != preferred_base);
    else CHECK_EQ(reinterpret_cast<uintptr_t>(image.module), preferred_base);

    char module_name[MAX_PATH];
    GetModuleFileNameA(image.module, module_name, sizeof module_name);
    CHECK(std::strstr(module_name, (dump.name + ".dll").c_str()) != nullptr);

    check_record(image, s);
    check_binding(image);
    check_entry_point(image);
    check_catalog(image, dump);
    // The version and thread checks run just in the ordinary mode; the record, binding, entry
    // point and catalog checks run in both.
    if (!rebase) {
        check_version_resource(image, s);
        check_threads(image, dump);
    }
    return check::report();
}
