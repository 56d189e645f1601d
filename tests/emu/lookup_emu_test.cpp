// Runs the catalog lookup routine of every built image in an x86 emulator,
// from the code bytes in the image file at its preferred base, and records
// every memory access of each call: the routine reads the tested group's
// two rows (the count before the start), the number and text fields of
// entries inside that group's run, besides its own stack frame, and never
// a byte of a text (an empty entry is told by its text's address); at most floor(log2(count)) + 1 entries'
// numbers a call; and it writes the caller's text pointer once. The keys:
// every message of the catalog, the numbers next to each and 65536 away,
// and every group from -2 to two beyond the bound.
#include <gtest/gtest.h>
#include <unicorn/unicorn.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "catalog_names.h"
#include "pe/pe_file.h"
#include "tests/link_map.h"
#include "tests/wine/dump.h"

namespace {

// The image of each catalog, and the test fixture's.
std::vector<const char*> images() {
    std::vector<const char*> names(std::begin(txc::test::catalog_names), std::end(txc::test::catalog_names));
    names.push_back("txc999xx");
    return names;
}

constexpr uint32_t kStackLo = 0x00200000, kStackSize = 0x10000;
constexpr uint32_t kCallerSp = kStackLo + kStackSize - 0x400;  // the return address's slot
constexpr uint32_t kTextSlot = kStackLo + 0x100;               // the caller's text pointer
constexpr uint32_t kReturn = 0x00300000;
constexpr uint32_t kUntouched = 0x5A5A5A5A;

struct Access {
    bool write;
    uint32_t address;
    int size;
};

class Emulator {
public:
    explicit Emulator(const txc::pe::PeFile& pe) {
        EXPECT_EQ(uc_open(UC_ARCH_X86, UC_MODE_32, &uc_), UC_ERR_OK);
        map(pe.image_base(), (pe.size_of_image() + 0xFFF) & ~0xFFFu);
        for (const auto& s : pe.sections()) {
            const uint32_t n = std::min(s.raw_size, s.virtual_size ? s.virtual_size : s.raw_size);
            if (n) uc_mem_write(uc_, pe.image_base() + s.virtual_address, pe.bytes().data() + s.raw_offset, n);
        }
        map(kStackLo, kStackSize);
        map(kReturn, 0x1000);
        uc_hook h;
        uc_hook_add(uc_, &h, UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(on_access), this, 1, 0);
    }
    ~Emulator() { uc_close(uc_); }
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;

    uint32_t word(uint32_t address) {
        uint32_t v = 0;
        uc_mem_read(uc_, address, &v, 4);
        return v;
    }
    std::string text(uint32_t address) {
        std::string s;
        char c;
        while (s.size() < 4096 && uc_mem_read(uc_, address + s.size(), &c, 1) == UC_ERR_OK && c) s += c;
        return s;
    }

    // Calls routine(group, number, &text) the way the host does; the caller
    // removes the arguments.
    int32_t call(uint32_t routine, int32_t group, int32_t number, uint32_t& text) {
        const uint32_t frame[4] = {kReturn, static_cast<uint32_t>(group), static_cast<uint32_t>(number), kTextSlot};
        uc_mem_write(uc_, kCallerSp, frame, sizeof frame);
        uc_mem_write(uc_, kTextSlot, &kUntouched, 4);
        uint32_t sp = kCallerSp;
        uc_reg_write(uc_, UC_X86_REG_ESP, &sp);
        accesses.clear();
        EXPECT_EQ(uc_emu_start(uc_, routine, kReturn, 0, 100000), UC_ERR_OK);
        uint32_t eax = 0, esp = 0;
        uc_reg_read(uc_, UC_X86_REG_EAX, &eax);
        uc_reg_read(uc_, UC_X86_REG_ESP, &esp);
        EXPECT_EQ(esp, kCallerSp + 4);  // returned with a plain ret
        text = word(kTextSlot);
        return static_cast<int32_t>(eax);
    }

    std::vector<Access> accesses;

private:
    void map(uint32_t address, uint32_t size) { EXPECT_EQ(uc_mem_map(uc_, address, size, UC_PROT_ALL), UC_ERR_OK); }
    static void on_access(uc_engine*, uc_mem_type type, uint64_t address, int size, int64_t, void* self) {
        static_cast<Emulator*>(self)->accesses.push_back({type == UC_MEM_WRITE, static_cast<uint32_t>(address), size});
    }
    uc_engine* uc_ = nullptr;
};

class Lookup : public ::testing::TestWithParam<const char*> {};

TEST_P(Lookup, ReadsOnlyTheGroupsRowsAndRunWithinTheProbeBound) {
    const std::string name = GetParam();
    const bool fixture = name == "txc999xx";
    const std::string path = fixture ? std::string(TXC_CROSS_DIR) + "/tests/" + name + ".dll"
                                     : std::string(TXC_OUT_DIR) + "/" + name + ".dll";
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::string problem;
    auto pe = txc::pe::PeFile::read(bytes, problem);
    ASSERT_TRUE(pe) << path << ": " << problem;
    const std::string gen = std::string(TXC_CROSS_DIR) + "/gen/" + name;
    link_map::Symbols symbols = link_map::read(gen + "/image.map");
    catalog_dump::Dump dump;
    ASSERT_TRUE(catalog_dump::read((gen + "/messages.dump").c_str(), dump));
    for (const char* s : {"catalog_lookup", "group_count_table", "group_start_table", "catalog_entries"})
        ASSERT_TRUE(symbols.count(s)) << s;
    const uint32_t routine = symbols["catalog_lookup"], counts = symbols["group_count_table"],
                   starts = symbols["group_start_table"], entries = symbols["catalog_entries"];

    // Each group's run, from the dump in table order.
    std::map<int32_t, std::pair<int32_t, int32_t>> runs;  // group -> start, count
    std::map<std::pair<int32_t, int32_t>, int32_t> index;
    for (size_t i = 0; i < dump.entries.size(); ++i) {
        auto [it, fresh] = runs.emplace(dump.entries[i].group, std::make_pair(static_cast<int32_t>(i), 0));
        ++it->second.second;
        index[{dump.entries[i].group, dump.entries[i].number}] = static_cast<int32_t>(i);
    }

    std::vector<std::pair<int32_t, int32_t>> keys;
    for (const auto& e : dump.entries)
        for (int32_t d : {0, -1, 1, 65536, -65536}) keys.push_back({e.group, e.number + d});
    for (int32_t g = -2; g <= dump.group_bound + 2; ++g)
        for (int32_t n : {dump.entries.front().number, 1}) keys.push_back({g, n});
    for (int32_t g : {INT32_MIN, INT32_MAX, 65536 + dump.group_bound}) keys.push_back({g, 1});

    Emulator emu(*pe);
    long failures = 0;
    for (auto [group, number] : keys) {
        if (failures > 10) break;
        uint32_t text = 0;
        const int32_t rc = emu.call(routine, group, number, text);
        std::ostringstream why;

        // The result against the dump.
        auto held = index.find({group, number});
        const bool found = held != index.end() && dump.entries[held->second].text_id >= 0;
        if (rc != (found ? 0 : -1)) why << " result " << rc;
        if (found && (text == 0 || text == kUntouched || emu.text(text) != dump.entries[held->second].text))
            why << " wrong text";
        if (!found && text != 0) why << " text pointer not null";

        // Every access of the call.
        const bool in_bounds = group >= 0 && group <= dump.group_bound;
        auto run = runs.find(group);
        const int32_t start = run != runs.end() ? run->second.first : -1;
        const int32_t count = run != runs.end() ? run->second.second : 0;
        int probes = 0, count_read = -1, start_read = -1, text_writes = 0, n = 0;
        for (const Access& a : emu.accesses) {
            ++n;
            const bool stack = a.address >= kCallerSp - 0x200 && a.address + a.size <= kCallerSp + 16;
            if (a.write) {
                if (a.address == kTextSlot && a.size == 4) ++text_writes;
                else if (!stack) why << " write at 0x" << std::hex << a.address << std::dec;
                continue;
            }
            if (stack) continue;
            if (in_bounds && a.address == counts + 4 * static_cast<uint32_t>(group) && a.size == 4) {
                count_read = n;
                continue;
            }
            if (in_bounds && a.address == starts + 4 * static_cast<uint32_t>(group) && a.size == 4) {
                start_read = n;
                continue;
            }
            const uint32_t off = a.address - entries;
            if (count > 0 && a.address >= entries + 8u * start && a.address < entries + 8u * (start + count)) {
                if (off % 8 == 2 && a.size == 2) {
                    ++probes;
                    continue;
                }
                if (off % 8 == 4 && a.size == 4) continue;
            }
            why << " read of " << a.size << " at 0x" << std::hex << a.address << std::dec;
        }
        if (text_writes != 1) why << " " << text_writes << " writes of the text pointer";
        if (start_read >= 0 && (count_read < 0 || count_read > start_read)) why << " start row read before count row";
        int bound = 0;
        for (int32_t c = count; c > 1; c /= 2) ++bound;
        if (probes > bound + 1) why << " " << probes << " probes in a run of " << count;
        if (!why.str().empty()) {
            ++failures;
            ADD_FAILURE() << name << ": group " << group << ", number " << number << ":" << why.str();
        }
    }
    EXPECT_EQ(failures, 0);
}

INSTANTIATE_TEST_SUITE_P(Images, Lookup, ::testing::ValuesIn(images()),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
