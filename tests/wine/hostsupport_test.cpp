// Loads one built message image under Wine and checks its host-support set
// as a host meets it: the bridge stub before and after binding, the default
// math-error hooks through the hook table, the word block at the start of
// .data, and both stack probes, traced and untraced, including the way they
// end when the stack cannot hold the count.
//
//   hostsupport_test IMAGE.dll IMAGE.map [--rebase]
//
// IMAGE.map is the image's link map; it names the routines and records that
// no export leads to. --rebase first reserves the image's preferred base, so
// that the loader must apply the address fix-ups.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "image/image.h"
#include "tests/link_map.h"
#include "tests/wine/check.h"
#include "tests/wine/preferred_base.h"
#include "tests/wine/regcall.h"

namespace {

using McnMain = const ImageInformationRecord* (*)(void* host_context, uint32_t word);

struct Section {
    uintptr_t start = 0;
    uint32_t size = 0;
    bool contains(uintptr_t a) const { return a >= start && a < start + size; }
};

Section find_section(HMODULE module, const char* name) {
    auto base = reinterpret_cast<const unsigned char*>(module);
    auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    auto nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
    const IMAGE_SECTION_HEADER* s = IMAGE_FIRST_SECTION(nt);
    size_t len = std::strlen(name);
    for (unsigned i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++s)
        if (std::memcmp(s->Name, name, len) == 0 && (len == 8 || s->Name[len] == 0))
            return {reinterpret_cast<uintptr_t>(base) + s->VirtualAddress, s->Misc.VirtualSize};
    return {};
}

struct Image {
    HMODULE module = nullptr;
    link_map::Symbols symbols;
    Section text, htstack, bridge, data;
    uintptr_t alloc_probe = 0, frame_probe = 0, stub = 0;

    // A symbol of the link map, at the address where the image was loaded.
    uintptr_t at(const char* name) const {
        auto it = symbols.find(name);
        auto base = symbols.find("__image_base__");
        if (it == symbols.end() || base == symbols.end()) {
            std::printf("the link map names no %s\n", name);
            return 0;
        }
        return reinterpret_cast<uintptr_t>(module) + (it->second - base->second);
    }
};

// Register values that a routine must either keep or is free to lose.
RegCall call_of(uintptr_t target) {
    RegCall c{};
    c.target = target;
    c.eax = 0xA0A0A0A0;
    c.ecx = 0xC1C1C1C1;
    c.edx = 0xD1D1D1D1;
    c.ebx = 0xB1B1B1B1;
    c.esi = 0x51515151;
    c.edi = 0xD2D2D2D2;
    c.ebp = 0xE0E0E0E0;
    return c;
}

std::string hex(const void* p, size_t n) {
    std::string s;
    char buf[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%02X", static_cast<const unsigned char*>(p)[i]);
        s += buf;
    }
    return s;
}

// The probes and the stub sit at the start of their sections, as the link map says.
void check_sections(Image& im) {
    im.text = find_section(im.module, ".text");
    im.htstack = find_section(im.module, "htstack_");
    im.bridge = find_section(im.module, "BridgeSt");
    im.data = find_section(im.module, ".data");
    CHECK(im.text.start && im.htstack.start && im.bridge.start && im.data.start);
    im.alloc_probe = im.htstack.start;
    im.stub = im.bridge.start;
    im.frame_probe = im.at("frame_probe");
    CHECK_EQ(im.at("alloc_probe"), im.htstack.start);
    CHECK_EQ(im.at("bridge_stub"), im.bridge.start);
    CHECK(im.htstack.contains(im.frame_probe) && im.frame_probe > im.alloc_probe);
}

// Before any binding the stub has no Host Context to follow: it returns 0,
// leaves the registers that a caller keeps, reads and writes no stack slot
// but its own return address, and does not fault on the null address.
void check_stub_before_binding(const Image& im) {
    RegCall c = call_of(im.stub);
    c.nargs = 2;
    c.args[0] = 0x0A0A0001;
    c.args[1] = 0x0A0A0002;
    regcall::Outcome o = regcall::guarded(c);
    CHECK_EQ(o.code, 0ul);
    CHECK_EQ(c.out_eax, 0u);
    CHECK_EQ(c.out_esp, c.sp_call);
    CHECK_EQ(c.out_ebx, c.ebx);
    CHECK_EQ(c.out_esi, c.esi);
    CHECK_EQ(c.out_edi, c.edi);
    CHECK_EQ(c.out_ebp, c.ebp);
    int changed = 0;
    for (int i = 0; i < 63; ++i) changed += c.stack[i] != 0x5A5A5A5Au;
    CHECK_EQ(changed, 0);
    CHECK_EQ(c.stack[63], c.return_address);
    CHECK_EQ(c.stack[64], c.args[0]);
    CHECK_EQ(c.stack[65], c.args[1]);
}

// The host's records as the stub follows them, each with neighbours that
// must stay as they are.
struct Host {
    uint32_t context[4];
    uint32_t dispatch[4];
    uint32_t table[4];
    uint8_t flags[8];
};

void fill(Host& h, void (*service)()) {
    h.context[0] = reinterpret_cast<uintptr_t>(h.dispatch);
    h.context[1] = reinterpret_cast<uintptr_t>(h.flags);
    h.context[2] = 0xC0C0C002;
    h.context[3] = 0xC0C0C003;
    h.dispatch[0] = 0xD0D0D000;
    h.dispatch[1] = reinterpret_cast<uintptr_t>(h.table);
    h.dispatch[2] = 0xD0D0D002;
    h.dispatch[3] = 0xD0D0D003;
    h.table[0] = 0xE0E0E000;
    h.table[1] = 0xE0E0E001;
    h.table[2] = reinterpret_cast<uintptr_t>(service);
    h.table[3] = 0xE0E0E003;
    for (int i = 0; i < 8; ++i) h.flags[i] = static_cast<uint8_t>(0xF0 + i);
}

// Two bindings, each followed by a call of the stub: the stub follows the
// Host Context bound last, sets its flag byte and nothing else, and the
// service routine gets eax = 1, ecx = 2, edx = its table, the other
// registers and the caller's stack as the caller left them, and returns
// straight to the caller.
void check_stub_after_binding(const Image& im) {
    auto mcn_main = reinterpret_cast<McnMain>(GetProcAddress(im.module, "mcn_main"));
    if (!CHECK(mcn_main != nullptr)) return;
    static Host hosts[2];
    fill(hosts[0], txc_service_a);
    fill(hosts[1], txc_service_b);
    const struct {
        uint32_t word;    // mcn_main's second argument
        uint32_t result;  // what the service routine returns
    } bindings[] = {{0x1234, 0x5E7F1CE1}, {0xFFFFFFFF, 0xFFFFFFFE}};

    for (int b = 0; b < 2; ++b) {
        Host before[2] = {hosts[0], hosts[1]};
        const ImageInformationRecord* record = mcn_main(hosts[b].context, bindings[b].word);
        CHECK_EQ(reinterpret_cast<uintptr_t>(record), im.data.start + 32);
        CHECK_EQ(reinterpret_cast<uintptr_t>(record), im.at("image_head"));

        RegCall c = call_of(im.stub);
        c.nargs = 3;
        c.args[0] = 0xA1A1A1A1;
        c.args[1] = 0xA2A2A2A2;
        c.args[2] = static_cast<uint32_t>(b);
        txc_service_which = 0;
        txc_service_result = bindings[b].result;
        regcall::Outcome o = regcall::guarded(c);
        CHECK_EQ(o.code, 0ul);

        CHECK_EQ(txc_service_which, static_cast<uint32_t>(b + 1));
        const uint32_t* seen = txc_service_seen;
        CHECK_EQ(seen[0], 1u);
        CHECK_EQ(seen[1], 2u);
        CHECK_EQ(seen[2], static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hosts[b].table)));
        CHECK_EQ(seen[3], c.ebx);
        CHECK_EQ(seen[4], c.esi);
        CHECK_EQ(seen[5], c.edi);
        CHECK_EQ(seen[6], c.ebp);
        CHECK_EQ(seen[7], c.sp_call - 4);
        CHECK_EQ(seen[8], c.return_address);
        CHECK_EQ(seen[9], c.args[0]);
        CHECK_EQ(seen[10], c.args[1]);
        CHECK_EQ(seen[11], c.args[2]);

        CHECK_EQ(c.out_eax, bindings[b].result);
        CHECK_EQ(c.out_esp, c.sp_call);

        Host expect[2] = {before[0], before[1]};
        expect[b].flags[1] = 1;
        for (int h = 0; h < 2; ++h) CHECK_EQ(hex(&hosts[h], sizeof(Host)), hex(&expect[h], sizeof(Host)));
        hosts[b].flags[1] = 0xF1;
    }
}

// The word block opens .data and the record follows at offset 32; the hook
// table names _matherrf, the stub and _matherrl; all addresses as fixed up
// where the image was loaded.
void check_records(const Image& im) {
    CHECK_EQ(im.at("host_support_words"), im.data.start);
    uint32_t words[8] = {static_cast<uint32_t>(im.frame_probe), 0xFFFF, 0x1372, 0x1B72, 0x1772, 0, 0, 0};
    CHECK_EQ(hex(reinterpret_cast<const void*>(im.data.start), 32), hex(words, 32));
    CHECK_EQ(std::string(reinterpret_cast<const char*>(im.data.start + 32), 22), std::string("ZOR_Image_Information="));

    auto table = reinterpret_cast<const uint32_t*>(im.at("matherr_hook_table"));
    if (!CHECK(im.data.contains(reinterpret_cast<uintptr_t>(table)))) return;
    CHECK_EQ(table[0], 3u);
    CHECK_EQ(table[1], static_cast<uint32_t>(im.at("_matherrf")));
    CHECK_EQ(table[2], static_cast<uint32_t>(im.stub));
    CHECK_EQ(table[3], static_cast<uint32_t>(im.at("_matherrl")));
    CHECK(im.text.contains(table[1]));
    CHECK(im.text.contains(table[3]));
}

// The default hooks return 1 whatever the argument, without reading it, and
// leave the argument to the caller.
void check_hooks(const Image& im) {
    auto table = reinterpret_cast<const uint32_t*>(im.at("matherr_hook_table"));
    if (!CHECK(im.data.contains(reinterpret_cast<uintptr_t>(table)))) return;
    static uint32_t error_record[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const uint32_t hooks[] = {table[1], table[3]};
    const uint32_t arguments[] = {0, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(error_record)), 0x10, 0xFFFFFFF0};
    for (uint32_t hook : hooks)
        for (uint32_t argument : arguments) {
            RegCall c = call_of(hook);
            c.nargs = 1;
            c.args[0] = argument;
            regcall::Outcome o = regcall::guarded(c);
            CHECK_EQ(o.code, 0ul);
            CHECK_EQ(c.out_eax, 1u);
            CHECK_EQ(c.out_esp, c.sp_call);
            CHECK_EQ(c.stack[64], argument);
            CHECK_EQ(c.out_ebx, c.ebx);
            CHECK_EQ(c.out_esi, c.esi);
            CHECK_EQ(c.out_edi, c.edi);
            CHECK_EQ(c.out_ebp, c.ebp);
        }
}

// What either probe must leave: the allocation probe N bytes below the
// caller's stack pointer, with the return address in eax and every other
// register kept; the frame probe a standard frame over N bytes of locals.
void check_probe_exit(const RegCall& c, const regcall::Outcome& o, bool frame, uint32_t n) {
    if (!CHECK_EQ(o.code, 0ul)) return;
    if (c.trace) CHECK(o.steps > 3);
    CHECK_EQ(c.out_ebx, c.ebx);
    CHECK_EQ(c.out_esi, c.esi);
    CHECK_EQ(c.out_edi, c.edi);
    if (frame) {
        CHECK_EQ(c.out_ebp, c.sp_call - 4);
        CHECK_EQ(c.out_esp, c.sp_call - 4 - n);
        CHECK_EQ(c.out_eax, n % 4096);
        CHECK_EQ(c.out_ecx, c.out_esp);
        CHECK_EQ(c.out_edx, c.return_address);
        CHECK_EQ(c.stack[63], c.ebp);  // the caller's ebp where the return address was
    } else {
        CHECK_EQ(c.out_esp, c.sp_call - n);
        CHECK_EQ(c.out_eax, c.return_address);
        CHECK_EQ(c.out_ecx, c.ecx);
        CHECK_EQ(c.out_edx, c.edx);
        CHECK_EQ(c.out_ebp, c.ebp);
    }
}

// Both probes on this thread's stack, run straight and single-stepped. A
// traced run has an exception frame written below the stack pointer at every
// instruction, so a probe that keeps anything below its stack pointer loses it.
void check_probes(const Image& im) {
    const struct {
        bool frame;
        uint32_t n;
    } cases[] = {{false, 0},     {false, 4}, {false, 8}, {false, 4095}, {false, 4096}, {false, 4100},
                 {false, 12300}, {true, 0},  {true, 8},  {true, 4096},  {true, 12288}, {true, 12300}};
    for (const auto& k : cases)
        for (uint32_t trace = 0; trace < 2; ++trace) {
            RegCall c = call_of(k.frame ? im.frame_probe : im.alloc_probe);
            c.eax = k.n;
            c.trace = trace;
            regcall::Outcome o = regcall::guarded(c, im.htstack.start, im.htstack.start + im.htstack.size);
            const long failed_before = check::counts.failed;
            check_probe_exit(c, o, k.frame, k.n);
            if (check::counts.failed != failed_before)
                std::printf("  (%s probe, N = %u%s: exception 0x%08lX at 0x%08X)\n", k.frame ? "frame" : "allocation",
                            k.n, trace ? ", traced" : "", o.code, o.eip);
        }
}

// A probe asked for more than the thread's stack can hold walks into the end
// of the reserve and meets the system's stack-overflow exception there, with
// the stack pointer not yet moved. Each case runs on a thread of its own with
// a small stack, which it exhausts.
struct OverflowRun {
    RegCall call;
    regcall::Outcome outcome;
    uintptr_t stack_reserve_base = 0;
};

DWORD WINAPI overflow_thread(void* p) {
    auto* run = static_cast<OverflowRun*>(p);
    run->outcome = regcall::guarded(run->call);
    MEMORY_BASIC_INFORMATION mbi{};
    VirtualQuery(reinterpret_cast<void*>(run->call.sp_call), &mbi, sizeof mbi);
    run->stack_reserve_base = reinterpret_cast<uintptr_t>(mbi.AllocationBase);
    return 0;
}

void check_overflow(const Image& im) {
    const struct {
        bool frame;
        uint32_t n;
    } cases[] = {{false, 0xFFFFFFFF}, {false, 0x04000000}, {true, 0xFFFFFFFF}, {true, 0x04000000}};
    for (const auto& k : cases) {
        static OverflowRun run;
        run = OverflowRun{};
        run.call = call_of(k.frame ? im.frame_probe : im.alloc_probe);
        run.call.eax = k.n;
        HANDLE t = CreateThread(nullptr, 256 * 1024, overflow_thread, &run, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
        if (!CHECK(t != nullptr)) continue;
        CHECK_EQ(WaitForSingleObject(t, 60000), WAIT_OBJECT_0);
        CloseHandle(t);
        std::printf("%s probe, N = 0x%08X: exception 0x%08lX at 0x%08X, stack pointer 0x%08X, address 0x%08X\n",
                    k.frame ? "frame" : "allocation", k.n, run.outcome.code, run.outcome.eip, run.outcome.esp,
                    run.outcome.address);
        CHECK_EQ(run.outcome.code, static_cast<DWORD>(EXCEPTION_STACK_OVERFLOW));
        if (k.frame) {
            CHECK(run.outcome.eip >= im.frame_probe && im.htstack.contains(run.outcome.eip));
            CHECK_EQ(run.outcome.esp, run.call.sp_call - 4);
            CHECK_EQ(run.outcome.ebp, run.call.ebp);
        } else {
            CHECK(run.outcome.eip >= im.alloc_probe && run.outcome.eip < im.frame_probe);
            CHECK_EQ(run.outcome.esp, run.call.sp_call - 8);
        }
        // The walk went down to the end of this thread's own stack.
        if (run.outcome.address) {
            CHECK(run.outcome.address >= run.stack_reserve_base);
            CHECK(run.outcome.address < run.call.sp_call);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: hostsupport_test IMAGE.dll IMAGE.map [--rebase]\n");
        return 2;
    }
    const bool rebase = argc > 3 && std::strcmp(argv[3], "--rebase") == 0;
    Image im;
    im.symbols = link_map::read(argv[2]);
    if (im.symbols.empty()) {
        std::fprintf(stderr, "hostsupport_test: cannot read %s\n", argv[2]);
        return 2;
    }
    if (rebase) {
        CHECK(reserve_preferred_base());
    }
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    im.module = LoadLibraryA(argv[1]);
    if (!CHECK(im.module != nullptr)) return check::report();
    if (rebase) CHECK(reinterpret_cast<uintptr_t>(im.module) != preferred_base);

    check_sections(im);
    check_stub_before_binding(im);  // first: nothing has called mcn_main yet
    check_stub_after_binding(im);
    check_records(im);
    check_hooks(im);
    check_probes(im);
    check_overflow(im);
    return check::report();
}
