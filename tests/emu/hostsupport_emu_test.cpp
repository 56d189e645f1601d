// Runs the stack probes and the host bridge stub of every built image in an
// x86 emulator, from the code bytes in the image file, mapped at the image's
// preferred base, and records every memory access they make: the probes'
// touches one by one, in order, and the stub's reads and its one store.
#include <gtest/gtest.h>
#include <unicorn/unicorn.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "catalog_names.h"
#include "tests/link_map.h"

namespace {

const auto& kImages = txc::test::catalog_names;

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

struct Section {
    std::string name;
    uint32_t va = 0, size = 0;  // va at the preferred base
    uint32_t raw_offset = 0, raw_size = 0;
};

// The parts of a PE32 file that the emulator needs.
struct PeImage {
    std::vector<uint8_t> file;
    uint32_t base = 0, size_of_image = 0;
    std::vector<Section> sections;

    const Section* find(const std::string& name) const {
        for (const Section& s : sections)
            if (s.name == name) return &s;
        return nullptr;
    }
};

std::string read_pe(const std::string& path, PeImage& pe) {
    std::ifstream in(path, std::ios::binary);
    pe.file.assign(std::istreambuf_iterator<char>(in), {});
    const auto& f = pe.file;
    if (f.size() < 0x40) return path + ": cannot read";
    uint32_t nt = le32(f, 0x3C);
    if (nt + 24 > f.size() || std::memcmp(&f[nt], "PE\0\0", 4) != 0) return path + ": not a PE file";
    unsigned count = f[nt + 6] | f[nt + 7] << 8;
    unsigned optional_size = f[nt + 20] | f[nt + 21] << 8;
    uint32_t opt = nt + 24;
    pe.base = le32(f, opt + 28);
    pe.size_of_image = le32(f, opt + 56);
    for (unsigned i = 0; i < count; ++i) {
        uint32_t h = opt + optional_size + 40 * i;
        if (h + 40 > f.size()) return path + ": section table cut short";
        Section s;
        s.name.assign(reinterpret_cast<const char*>(&f[h]), strnlen(reinterpret_cast<const char*>(&f[h]), 8));
        s.size = le32(f, h + 8);
        s.va = pe.base + le32(f, h + 12);
        s.raw_size = le32(f, h + 16);
        s.raw_offset = le32(f, h + 20);
        if (s.raw_offset + s.raw_size > f.size()) return path + ": section " + s.name + " beyond the file";
        pe.sections.push_back(s);
    }
    return {};
}

// Where the emulated caller lives. The caller's stack pointer before the call
// is deliberately not page-aligned.
constexpr uint32_t kStackLo = 0x00200000, kStackSize = 0x20000;
constexpr uint32_t kCallerSp = kStackLo + kStackSize - 0x810;  // A: the stack pointer before the call
constexpr uint32_t kSlot = kCallerSp - 4;                      // S: where the call puts the return address
constexpr uint32_t kReturn = 0x00300000;                       // the caller's return address
constexpr uint32_t kHostLo = 0x00400000;                       // the host's records
constexpr uint32_t kService = 0x00500000;                      // the host's service routine

struct Access {
    char kind;  // 'R' or 'W'
    uint32_t address;
    int size;
    uint32_t value;  // read: what was there; write: what was stored
    uint32_t esp;    // the stack pointer when it happened
    bool operator==(const Access& o) const {
        return std::tie(kind, address, size, value) == std::tie(o.kind, o.address, o.size, o.value);
    }
    bool operator<(const Access& o) const {
        return std::tie(address, kind, size, value) < std::tie(o.address, o.kind, o.size, o.value);
    }
};

std::ostream& operator<<(std::ostream& os, const Access& a) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%c%d 0x%08X = 0x%08X (esp 0x%08X)", a.kind, a.size, a.address, a.value, a.esp);
    return os << buf;
}

struct Regs {
    uint32_t eax = 0xA0A0A0A0, ecx = 0xC1C1C1C1, edx = 0xD1D1D1D1, ebx = 0xB1B1B1B1, esp = kSlot, ebp = 0xE0E0E0E0,
             esi = 0x51515151, edi = 0xD2D2D2D2, eip = 0;
};

const int kRegIds[] = {UC_X86_REG_EAX, UC_X86_REG_ECX, UC_X86_REG_EDX, UC_X86_REG_EBX, UC_X86_REG_ESP,
                       UC_X86_REG_EBP, UC_X86_REG_ESI, UC_X86_REG_EDI, UC_X86_REG_EIP};

// An emulated 32-bit machine holding one image at its preferred base, a stack,
// and a page of host records.
class Machine {
public:
    explicit Machine(const PeImage& pe) {
        EXPECT_EQ(uc_open(UC_ARCH_X86, UC_MODE_32, &uc_), UC_ERR_OK);
        uint32_t image_size = (pe.size_of_image + 0xFFF) & ~0xFFFu;
        map(pe.base, image_size);
        for (const Section& s : pe.sections)
            uc_mem_write(uc_, s.va, &pe.file[s.raw_offset], std::min(s.raw_size, s.size ? s.size : s.raw_size));
        map(kStackLo, kStackSize);
        std::vector<uint32_t> pattern(kStackSize / 4);
        for (uint32_t i = 0; i < pattern.size(); ++i) pattern[i] = (kStackLo + 4 * i) ^ 0x5EED5EED;
        uc_mem_write(uc_, kStackLo, pattern.data(), kStackSize);
        map(kReturn, 0x1000);
        map(kHostLo, 0x1000);
        map(kService, 0x1000);
        uc_hook h;
        uc_hook_add(uc_, &h, UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(on_access), this, 1, 0);
        uc_hook_add(uc_, &h, UC_HOOK_CODE, reinterpret_cast<void*>(on_code), this, 1, 0);
        uc_hook_add(uc_, &h, UC_HOOK_MEM_INVALID, reinterpret_cast<void*>(on_invalid), this, 1, 0);
    }
    ~Machine() { uc_close(uc_); }
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    void poke(uint32_t address, uint32_t value) { uc_mem_write(uc_, address, &value, 4); }
    uint32_t peek(uint32_t address) {
        uint32_t v = 0;
        uc_mem_read(uc_, address, &v, 4);
        return v;
    }
    std::vector<uint8_t> bytes(uint32_t address, uint32_t size) {
        std::vector<uint8_t> b(size);
        uc_mem_read(uc_, address, b.data(), size);
        return b;
    }

    // Runs from `entry` until the program counter reaches `until`.
    Regs run(const Regs& in, uint32_t entry, uint32_t until) {
        accesses.clear();
        executed.clear();
        const uint32_t* r = &in.eax;
        for (int i = 0; i < 8; ++i) uc_reg_write(uc_, kRegIds[i], &r[i]);
        uc_err err = uc_emu_start(uc_, entry, until, 0, 100000);
        EXPECT_EQ(err, UC_ERR_OK) << uc_strerror(err);
        Regs out;
        uint32_t* o = &out.eax;
        for (int i = 0; i < 9; ++i) uc_reg_read(uc_, kRegIds[i], &o[i]);
        EXPECT_EQ(out.eip, until);
        EXPECT_TRUE(invalid.empty()) << "access outside mapped memory at 0x" << std::hex << invalid.front();
        return out;
    }

    std::vector<Access> accesses;
    std::vector<std::pair<uint32_t, uint32_t>> executed;  // address and size of each instruction
    std::vector<uint32_t> invalid;

private:
    void map(uint32_t address, uint32_t size) { EXPECT_EQ(uc_mem_map(uc_, address, size, UC_PROT_ALL), UC_ERR_OK); }

    static void on_access(uc_engine* uc, uc_mem_type type, uint64_t address, int size, int64_t value, void* self) {
        auto* m = static_cast<Machine*>(self);
        Access a{type == UC_MEM_WRITE ? 'W' : 'R', static_cast<uint32_t>(address), size, 0, 0};
        if (a.kind == 'W') a.value = static_cast<uint32_t>(value) & (size == 4 ? 0xFFFFFFFFu : (1u << 8 * size) - 1);
        else uc_mem_read(uc, address, &a.value, std::min(size, 4));
        uc_reg_read(uc, UC_X86_REG_ESP, &a.esp);
        m->accesses.push_back(a);
    }
    static void on_code(uc_engine*, uint64_t address, uint32_t size, void* self) {
        static_cast<Machine*>(self)->executed.emplace_back(static_cast<uint32_t>(address), size);
    }
    static bool on_invalid(uc_engine*, uc_mem_type, uint64_t address, int, int64_t, void* self) {
        static_cast<Machine*>(self)->invalid.push_back(static_cast<uint32_t>(address));
        return false;
    }

    uc_engine* uc_ = nullptr;
};

class HostSupport : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        std::string name = GetParam();
        std::string problem = read_pe(std::string(TXC_OUT_DIR) + "/" + name + ".dll", pe_);
        ASSERT_EQ(problem, "");
        symbols_ = link_map::read(std::string(TXC_GEN_DIR) + "/" + name + "/image.map");
        ASSERT_FALSE(symbols_.empty());
        htstack_ = pe_.find("htstack_");
        bridge_ = pe_.find("BridgeSt");
        data_ = pe_.find(".data");
        ASSERT_TRUE(htstack_ && bridge_ && data_);
        ASSERT_GE(data_->raw_size, 32u);
        frame_probe_ = le32(pe_.file, data_->raw_offset);  // the word block's first word
    }

    uint32_t symbol(const char* name) {
        auto it = symbols_.find(name);
        EXPECT_NE(it, symbols_.end()) << name;
        return it == symbols_.end() ? 0 : it->second;
    }

    // The stack after a run differs from before it only in the words at `slots`.
    void expect_stack_unchanged_but(Machine& m, const std::vector<uint8_t>& before, std::vector<uint32_t> slots) {
        std::vector<uint8_t> after = m.bytes(kStackLo, kStackSize);
        for (uint32_t off = 0; off < kStackSize; ++off) {
            uint32_t address = kStackLo + off;
            bool own = std::any_of(slots.begin(), slots.end(), [&](uint32_t s) { return address - s < 4; });
            if (!own && before[off] != after[off]) ADD_FAILURE() << "stack byte changed at 0x" << std::hex << address;
        }
    }

    static uint32_t word_at(const std::vector<uint8_t>& stack, uint32_t address) {
        return le32(stack, address - kStackLo);
    }

    PeImage pe_;
    link_map::Symbols symbols_;
    const Section *htstack_ = nullptr, *bridge_ = nullptr, *data_ = nullptr;
    uint32_t frame_probe_ = 0;
};

// Touches are given as offsets from the caller's stack pointer before the
// call (allocation probe) or from F, the slot of the saved ebp (frame probe).
struct ProbeCase {
    uint32_t n;
    std::vector<int32_t> touches;
};

// Allocation probe: one read of a word per 4096 bytes of new space, from the
// top down, then the new top itself, all before the stack pointer moves.
// Every other access is to the probe's own slots: the saved ecx below the
// return address, the return address, and the return address pushed again
// at the new top.
TEST_P(HostSupport, AllocationProbeTouchesEachPageThenTheNewTop) {
    const ProbeCase cases[] = {
        {0, {0}},
        {4095, {-4095}},
        {4096, {-4096, -4096}},
        {4100, {-4096, -4100}},
        {12300, {-4096, -8192, -12288, -12300}},
    };
    for (const ProbeCase& k : cases) {
        SCOPED_TRACE("N = " + std::to_string(k.n));
        Machine m(pe_);
        m.poke(kSlot, kReturn);
        std::vector<uint8_t> before = m.bytes(kStackLo, kStackSize);
        Regs in;
        in.eax = k.n;
        Regs out = m.run(in, htstack_->va, kReturn);

        const uint32_t new_top = kCallerSp - k.n;
        const std::vector<uint32_t> own = {kSlot - 4, kSlot, new_top - 4};
        std::vector<Access> touches;
        for (const Access& a : m.accesses)
            if (std::find(own.begin(), own.end(), a.address) == own.end()) touches.push_back(a);
        std::vector<Access> expect;
        for (int32_t off : k.touches) {
            uint32_t address = kCallerSp + off;
            expect.push_back({'R', address, 4, word_at(before, address), 0});
        }
        EXPECT_EQ(touches, expect);
        for (const Access& a : touches) EXPECT_EQ(a.esp, kSlot - 4) << a;  // ecx saved, stack not yet moved

        EXPECT_EQ(out.esp, new_top);
        EXPECT_EQ(out.eax, kReturn);
        EXPECT_EQ(out.ecx, in.ecx);
        EXPECT_EQ(out.edx, in.edx);
        EXPECT_EQ(out.ebx, in.ebx);
        EXPECT_EQ(out.esi, in.esi);
        EXPECT_EQ(out.edi, in.edi);
        EXPECT_EQ(out.ebp, in.ebp);
        expect_stack_unchanged_but(m, before, own);
        for (auto [address, size] : m.executed)
            EXPECT_TRUE(address >= htstack_->va && address + size <= htstack_->va + htstack_->size) << address;
    }
}

// Frame probe: pops the return address and saves ebp in its slot F, then
// reads and writes back one word per 4096 bytes below F and the new top, and
// jumps back with the standard frame in place.
TEST_P(HostSupport, FrameProbeRewritesEachPageThenTheNewTop) {
    const ProbeCase cases[] = {
        {0, {0}},
        {8, {-8}},
        {12288, {-4096, -8192, -12288, -12288}},
    };
    const uint32_t frame = kSlot;  // F
    for (const ProbeCase& k : cases) {
        SCOPED_TRACE("N = " + std::to_string(k.n));
        Machine m(pe_);
        m.poke(kSlot, kReturn);
        std::vector<uint8_t> before = m.bytes(kStackLo, kStackSize);
        Regs in;
        in.eax = k.n;
        Regs out = m.run(in, frame_probe_, kReturn);

        // The return address popped from F and the caller's ebp pushed there.
        std::vector<Access> touches = m.accesses;
        const Access pop{'R', frame, 4, kReturn, 0}, push{'W', frame, 4, in.ebp, 0};
        for (const Access& own : {pop, push}) {
            auto it = std::find(touches.begin(), touches.end(), own);
            ASSERT_NE(it, touches.end()) << own;
            touches.erase(it);
        }
        std::vector<Access> expect;
        for (int32_t off : k.touches) {
            uint32_t address = frame + off;
            uint32_t value = off == 0 ? in.ebp : word_at(before, address);
            expect.push_back({'R', address, 4, value, 0});
            expect.push_back({'W', address, 4, value, 0});
        }
        EXPECT_EQ(touches, expect);
        for (const Access& a : touches) EXPECT_EQ(a.esp, frame) << a;  // ebp saved, stack not yet moved

        EXPECT_EQ(out.ebp, frame);
        EXPECT_EQ(out.esp, frame - k.n);
        EXPECT_EQ(out.eax, k.n % 4096);
        EXPECT_EQ(out.ecx, frame - k.n);
        EXPECT_EQ(out.edx, kReturn);
        EXPECT_EQ(out.ebx, in.ebx);
        EXPECT_EQ(out.esi, in.esi);
        EXPECT_EQ(out.edi, in.edi);
        EXPECT_EQ(m.peek(frame), in.ebp);
        expect_stack_unchanged_but(m, before, {frame});
    }
}

// The word block's first word is the frame probe, which begins where the
// allocation probe's code ends, in htstack_.
TEST_P(HostSupport, FrameProbeFollowsTheAllocationProbe) {
    EXPECT_EQ(htstack_->va, symbol("alloc_probe"));
    EXPECT_EQ(frame_probe_, symbol("frame_probe"));
    uint32_t end = 0;
    for (uint32_t n : {0u, 4096u, 8191u}) {
        Machine m(pe_);
        m.poke(kSlot, kReturn);
        Regs in;
        in.eax = n;
        m.run(in, htstack_->va, kReturn);
        for (auto [address, size] : m.executed) end = std::max(end, address + size);
    }
    EXPECT_EQ(frame_probe_, end);
}

// The bound stub: four loads, the flag byte stored, and a jump to the service
// routine with eax = 1, ecx = 2, edx = the service table and the caller's
// stack untouched.
TEST_P(HostSupport, BridgeStubFollowsTheRecordedHostContext) {
    const uint32_t context = kHostLo + 0x100, dispatch = kHostLo + 0x200, table = kHostLo + 0x300,
                   flags = kHostLo + 0x400, recorded = symbol("recorded_host_context");
    ASSERT_NE(recorded, 0u);
    Machine m(pe_);
    for (uint32_t off = 0; off < 0x1000; off += 4) m.poke(kHostLo + off, 0xCAFE0000 + off);
    m.poke(context, dispatch);
    m.poke(context + 4, flags);
    m.poke(dispatch + 4, table);
    m.poke(table + 8, kService);
    m.poke(recorded, context);
    m.poke(kSlot, kReturn);
    std::vector<uint8_t> stack = m.bytes(kStackLo, kStackSize);
    std::vector<uint8_t> host = m.bytes(kHostLo, 0x1000);

    Regs in;
    Regs out = m.run(in, bridge_->va, kService);
    std::vector<Access> seen = m.accesses;
    std::vector<Access> expect = {
        {'R', recorded, 4, context, 0}, {'R', context + 4, 4, flags, 0},  {'W', flags + 1, 1, 1, 0},
        {'R', context, 4, dispatch, 0}, {'R', dispatch + 4, 4, table, 0}, {'R', table + 8, 4, kService, 0},
    };
    std::sort(seen.begin(), seen.end());
    std::sort(expect.begin(), expect.end());
    EXPECT_EQ(seen, expect);

    EXPECT_EQ(out.eax, 1u);
    EXPECT_EQ(out.ecx, 2u);
    EXPECT_EQ(out.edx, table);
    EXPECT_EQ(out.esp, kSlot);
    EXPECT_EQ(out.ebx, in.ebx);
    EXPECT_EQ(out.esi, in.esi);
    EXPECT_EQ(out.edi, in.edi);
    EXPECT_EQ(out.ebp, in.ebp);
    host[flags + 1 - kHostLo] = 1;
    EXPECT_EQ(m.bytes(kHostLo, 0x1000), host);
    EXPECT_EQ(m.bytes(kStackLo, kStackSize), stack);
}

// Unbound, the stub reads the null it finds recorded, returns 0 and reads
// nothing else but its return address.
TEST_P(HostSupport, BridgeStubBeforeBindingReturnsZero) {
    const uint32_t recorded = symbol("recorded_host_context");
    ASSERT_NE(recorded, 0u);
    Machine m(pe_);
    m.poke(kSlot, kReturn);
    std::vector<uint8_t> stack = m.bytes(kStackLo, kStackSize);
    Regs in;
    Regs out = m.run(in, bridge_->va, kReturn);
    std::vector<Access> expect = {{'R', recorded, 4, 0, 0}, {'R', kSlot, 4, kReturn, 0}};
    EXPECT_EQ(m.accesses, expect);
    EXPECT_EQ(out.eax, 0u);
    EXPECT_EQ(out.esp, kCallerSp);
    EXPECT_EQ(out.ebx, in.ebx);
    EXPECT_EQ(out.esi, in.esi);
    EXPECT_EQ(out.edi, in.edi);
    EXPECT_EQ(out.ebp, in.ebp);
    EXPECT_EQ(m.bytes(kStackLo, kStackSize), stack);
}

INSTANTIATE_TEST_SUITE_P(Images, HostSupport, ::testing::ValuesIn(kImages),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
