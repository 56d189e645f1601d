// The x87 math routines of the host-support set, called in a loaded image
// the way a host's debugger would reach them: each at the start of its own
// code section (pow_ASM, exp_ASM, modf_ASM), found in the module's section
// headers, with the image's .data found through the routines' own address
// operands. Results are read from st(0) as 80-bit values. The cases and the
// checks of each routine's data are in its own file; this is the harness
// that runs them.
//
//   math_test IMAGE.dll [--rebase]
//
// --rebase first reserves the image's preferred base address, so that the
// loader must put it elsewhere and apply the address fix-ups.
#include "tests/wine/math_harness.h"

#include <cmath>
#include <cstdio>
#include <iterator>

#include "host/host.h"
#include "tests/wine/preferred_base.h"

extern "C" {

// Laid out as the offsets in math_call.s.
struct MathCall {
    uint32_t routine;
    uint32_t nargs;          // stack argument words
    uint32_t args[4];        // args[0] nearest the return address
    uint32_t cw;             // control word at the call
    uint32_t flags;          // exception flags pending in the status word at the call
    uint32_t occupied;       // x87 registers in use at the call
    uint8_t preload[8][12];  // their values, deepest first
    uint32_t regs_in[7];     // eax ecx edx ebx esi edi ebp at the call
    uint32_t regs_out[7];    // the same after the return
    uint32_t esp_before, esp_after;
    uint8_t fpu[108];  // FNSAVE image after the return
    uint8_t env[28];
    uint32_t saved_esp, saved_cw;
};
MathCall math_call_block;
int math_call();
void math_call_recover();

}  // extern "C"

static_assert(offsetof(MathCall, cw) == 24);
static_assert(offsetof(MathCall, preload) == 36);
static_assert(offsetof(MathCall, regs_in) == 132);
static_assert(offsetof(MathCall, regs_out) == 160);
static_assert(offsetof(MathCall, esp_before) == 188);
static_assert(offsetof(MathCall, fpu) == 196);
static_assert(offsetof(MathCall, env) == 304);
static_assert(offsetof(MathCall, saved_cw) == 336);

namespace math {

// --- values ------------------------------------------------------------------

X87 x87_at(const uint8_t* p) {
    X87 v;
    std::memcpy(&v.mantissa, p, 8);
    std::memcpy(&v.sign_exponent, p + 8, 2);
    return v;
}
X87 x87(long double v) {
    return x87_at(reinterpret_cast<const uint8_t*>(&v));
}

bool is_nan(X87 v) {
    return (v.sign_exponent & 0x7FFF) == 0x7FFF && (v.mantissa << 1) != 0;
}

uint64_t ulps_between(X87 a, X87 b) {
    const uint64_t unrelated = ~uint64_t{0}, top = uint64_t{1} << 63;
    if (a.sign_exponent >> 15 != b.sign_exponent >> 15 || is_nan(a) || is_nan(b)) return unrelated;
    if (!(a.mantissa & top) || !(b.mantissa & top)) return a == b ? 0 : unrelated;
    if ((a.sign_exponent & 0x7FFF) < (b.sign_exponent & 0x7FFF)) std::swap(a, b);
    const int gap = (a.sign_exponent & 0x7FFF) - (b.sign_exponent & 0x7FFF);
    if (gap == 0) return a.mantissa > b.mantissa ? a.mantissa - b.mantissa : b.mantissa - a.mantissa;
    if (gap == 1) return (a.mantissa - top) + (~b.mantissa) + 1;
    return unrelated;
}

std::string show(X87 v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04X:%016llX", v.sign_exponent, static_cast<unsigned long long>(v.mantissa));
    return buf;
}

std::string hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%X", v);
    return buf;
}

uint64_t bits(double d) {
    uint64_t u;
    std::memcpy(&u, &d, 8);
    return u;
}

std::string show_double(double d) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g (%016llX)", d, static_cast<unsigned long long>(bits(d)));
    return buf;
}

namespace {

// The state of an FNSAVE image.
struct Fpu {
    const uint8_t* image;
    uint16_t word(int offset) const { return static_cast<uint16_t>(image[offset] | image[offset + 1] << 8); }
    uint16_t control() const { return word(0); }
    uint16_t status() const { return word(4); }
    int depth() const {
        int n = 0;
        for (int r = 0; r < 8; ++r) n += (word(8) >> (2 * r) & 3) != 3;
        return n;
    }
    X87 st(int i) const { return x87_at(image + 28 + 10 * i); }
};

const IMAGE_NT_HEADERS32* nt_headers(HMODULE module) {
    auto base = reinterpret_cast<const uint8_t*>(module);
    return reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
}

}  // namespace

// --- the image's sections, relocations and data ---------------------------

Section find_section(HMODULE module, const char* name) {
    const IMAGE_NT_HEADERS32* nt = nt_headers(module);
    const IMAGE_SECTION_HEADER* s = IMAGE_FIRST_SECTION(nt);
    for (unsigned i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++s)
        if (std::strncmp(reinterpret_cast<const char*>(s->Name), name, IMAGE_SIZEOF_SHORT_NAME) == 0)
            return {reinterpret_cast<const uint8_t*>(module) + s->VirtualAddress, s->Misc.VirtualSize,
                    s->Characteristics};
    return {};
}

std::vector<Operand> operands_in(HMODULE module, const Section& code) {
    std::vector<Operand> found;
    auto base = reinterpret_cast<const uint8_t*>(module);
    const IMAGE_DATA_DIRECTORY& dir = nt_headers(module)->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_BASERELOC];
    const uint8_t* p = base + dir.VirtualAddress;
    const uint8_t* end = p + dir.Size;
    while (p + sizeof(IMAGE_BASE_RELOCATION) <= end) {
        auto block = reinterpret_cast<const IMAGE_BASE_RELOCATION*>(p);
        if (block->SizeOfBlock < sizeof *block) break;
        auto entries = reinterpret_cast<const WORD*>(p + sizeof *block);
        for (size_t i = 0; i < (block->SizeOfBlock - sizeof *block) / 2; ++i) {
            if (entries[i] >> 12 != IMAGE_REL_BASED_HIGHLOW) continue;
            const uint8_t* slot = base + block->VirtualAddress + (entries[i] & 0xFFF);
            if (!code.holds(slot, 4) || slot < code.start + 2) continue;
            uint32_t target;
            std::memcpy(&target, slot, 4);
            found.push_back({slot[-2], slot[-1], reinterpret_cast<const uint8_t*>(target)});
        }
        p += block->SizeOfBlock;
    }
    return found;
}

std::set<const uint8_t*> targets(const std::vector<Operand>& ops, uint8_t opcode, uint8_t modrm) {
    std::set<const uint8_t*> t;
    for (const Operand& op : ops)
        if (op.opcode == opcode && op.modrm == modrm) t.insert(op.target);
    return t;
}

const uint8_t* only(const std::set<const uint8_t*>& s) {
    return s.size() == 1 ? *s.begin() : nullptr;
}

bool holds_double(const uint8_t* p, uint64_t want) {
    uint64_t u;
    std::memcpy(&u, p, 8);
    return u == want;
}

namespace {

// The routines in the order of their static data in .data.
const Routine* const routines[] = {&pow_routine, &exp_routine, &modf_routine};

// A routine found in the image: where it starts.
struct Found {
    const Routine* routine;
    Section code;
};

// Each routine's code section, executable and not writable, and its data.
bool locate(Image& image, std::vector<Found>& found) {
    image.data = find_section(image.module, ".data");
    if (!CHECK(image.data.start != nullptr)) return false;
    image.data_end = image.data.start;
    const uint32_t code = IMAGE_SCN_CNT_CODE | IMAGE_SCN_MEM_EXECUTE | IMAGE_SCN_MEM_READ;
    bool ok = true;
    for (const Routine* r : routines) {
        const Section s = find_section(image.module, r->section);
        if (!CHECK(s.start != nullptr)) {
            ok = false;
            continue;
        }
        CHECK_EQ(s.characteristics & (code | IMAGE_SCN_MEM_WRITE), code);
        if (r->locate(image, s)) found.push_back({r, s});
        else ok = false;
    }
    return ok;
}

// --- running a case --------------------------------------------------------

const uint16_t every_mode[] = {pc64, pc64 | down, pc64 | up, pc64 | chop, pc53, pc53 | down, pc53 | up, pc53 | chop};
const uint16_t nearest_modes[] = {pc64, pc53};

struct Raised {
    int count = 0;
    DWORD code = 0, flags = 0, arguments = 0;
    const void* address = nullptr;
    bool have_fpu = false;
    uint8_t fpu[108] = {};  // FNSAVE image at the raise
};
Raised raised;
volatile bool in_call = false, resume_domain_error = false;

// At a domain error the x87 state is read live: the routine raised it by a
// call. At a processor exception it comes from the context.
LONG CALLBACK on_exception(EXCEPTION_POINTERS* ep) {
    if (!in_call) return EXCEPTION_CONTINUE_SEARCH;
    const EXCEPTION_RECORD* r = ep->ExceptionRecord;
    CONTEXT* c = ep->ContextRecord;
    ++raised.count;
    raised.code = r->ExceptionCode;
    raised.flags = r->ExceptionFlags;
    raised.arguments = r->NumberParameters;
    raised.address = r->ExceptionAddress;
    if (r->ExceptionCode == domain_error) {
        asm volatile("fnsave %0\n\tfrstor %0" : "+m"(raised.fpu));
        raised.have_fpu = true;
        if (resume_domain_error) return EXCEPTION_CONTINUE_EXECUTION;
    } else if ((c->ContextFlags & CONTEXT_FLOATING_POINT) == CONTEXT_FLOATING_POINT) {
        std::memcpy(raised.fpu, &c->FloatSave, sizeof raised.fpu);
        raised.have_fpu = true;
    }
    // Abandon the call; nothing pending may fire on the way back.
    c->FloatSave.StatusWord &= ~0xFFu;
    c->ExtendedRegisters[2] = 0;
    c->Eip = reinterpret_cast<DWORD>(&math_call_recover);
    return EXCEPTION_CONTINUE_EXECUTION;
}

struct Runner {
    uint32_t serial = 0;  // makes the register values of each call different

    void run(const Found& at, const Case& c, uint16_t cw, int occupied, bool resume, const Outcome& want);
};

std::string label(const Routine& routine, const Case& c, uint16_t cw, int occupied, bool resume) {
    char buf[160];
    int n = std::snprintf(buf, sizeof buf, "%s(%.17g", routine.name, c.a);
    if (routine.values == 2) n += std::snprintf(buf + n, sizeof buf - n, ", %.17g", c.b);
    std::snprintf(buf + n, sizeof buf - n, ") cw %04X pending %02X, %d registers in use%s: ", cw, c.pending, occupied,
                  resume ? ", resumed" : "");
    return buf;
}

#define EXPECT(cond, what) ::check::record(static_cast<bool>(cond), __FILE__, __LINE__, where + (what))

void Runner::run(const Found& at, const Case& c, uint16_t cw, int occupied, bool resume, const Outcome& want) {
    const Routine& routine = *at.routine;
    const std::string where = label(routine, c, cw, occupied, resume);
    const bool domain = want.kind == Kind::domain_x || want.kind == Kind::domain_y;
    MathCall& m = math_call_block;
    m.routine = reinterpret_cast<uint32_t>(at.code.start);
    std::memcpy(&m.args[0], &c.a, 8);
    if (routine.values == 2) std::memcpy(&m.args[2], &c.b, 8);
    Call call;
    if (routine.prepare) routine.prepare(call);
    const int value_words = 2 * routine.values;
    for (int i = 0; i < call.extra; ++i) m.args[value_words + i] = call.extra_words[i];
    m.nargs = value_words + call.extra;
    m.cw = cw;
    m.flags = c.pending;
    m.occupied = occupied;
    for (int i = 0; i < occupied; ++i) {
        long double v = 100.0L + i;
        std::memcpy(m.preload[i], &v, 10);
    }
    ++serial;
    for (int i = 0; i < 7; ++i) m.regs_in[i] = 0x1000193u * (serial * 8 + i) ^ 0x5A5A5A5Au;

    raised = Raised{};
    resume_domain_error = resume;
    in_call = true;
    const bool abandoned = math_call() != 0;
    in_call = false;

    const X87 left = want.kind == Kind::domain_x ? x87(c.a) : x87(c.b);
    auto check_below = [&](const Fpu& f, const char* when) {
        long bad = 0;
        for (int i = 0; i < occupied; ++i) bad += !(f.st(occupied - i) == x87(100.0L + i));
        EXPECT(bad == 0, std::string("registers in use before the call changed ") + when);
    };

    if (abandoned) {
        if (!EXPECT(want.kind == Kind::fault || (domain && !resume), "raised " + hex(raised.code) + " unexpectedly"))
            return;
        EXPECT(raised.count == 1, "raised " + std::to_string(raised.count) + " exceptions");
        if (!EXPECT(raised.code == (domain ? domain_error : want.code),
                    "exception " + hex(raised.code) + ", want " + hex(domain ? domain_error : want.code)))
            return;
        if (domain) {
            EXPECT(raised.flags == 0 && raised.arguments == 0, "exception flags " + std::to_string(raised.flags) +
                                                                   ", arguments " + std::to_string(raised.arguments));
            Fpu f{raised.fpu};
            EXPECT(f.control() == cw, "control word at the raise " + hex(f.control()));
            EXPECT(f.depth() == occupied + 1, "x87 stack depth at the raise " + std::to_string(f.depth()));
            EXPECT(f.st(0) == left, "st(0) at the raise " + show(f.st(0)) + ", want " + show(left));
            check_below(f, "at the raise");
        } else {
            EXPECT(at.code.holds(raised.address), "raised outside the routine");
            const uint16_t in_force = routine.word_in_force ? routine.word_in_force : cw;
            EXPECT(raised.have_fpu, "no x87 state in the exception's context");
            if (raised.have_fpu)
                EXPECT(Fpu{raised.fpu}.control() == in_force,
                       "control word at the exception " + hex(Fpu{raised.fpu}.control()));
        }
        return;
    }

    if (!EXPECT(!(want.kind == Kind::fault || (domain && !resume)), "returned instead of raising")) return;
    Fpu f{m.fpu};
    EXPECT(m.esp_after == m.esp_before, "stack pointer moved");
    static const char* const names[] = {"eax", "ecx", "edx", "ebx", "esi", "edi", "ebp"};
    for (int i = 0; i < 7; ++i)
        if (!(routine.may_change & 1u << i)) EXPECT(m.regs_out[i] == m.regs_in[i], std::string(names[i]) + " changed");
    EXPECT(f.control() == cw, "control word after the return " + hex(f.control()));
    EXPECT(f.depth() == occupied + 1, "x87 stack depth after the return " + std::to_string(f.depth()));
    EXPECT(!(f.status() & 0x40), "x87 stack fault");
    check_below(f, "by the return");

    const X87 got = f.st(0);
    if (resume) {
        EXPECT(raised.count == 1 && raised.code == domain_error, "the domain error was not raised");
        const X87 default_nan{0xC000000000000000, 0xFFFF};
        EXPECT(got == default_nan, "st(0) " + show(got) + ", want " + show(default_nan));
        return;
    }
    EXPECT(raised.count == 0, "raised " + hex(raised.code) + " and went on");
    if (want.kind == Kind::nan) {
        EXPECT(is_nan(got), "st(0) " + show(got) + ", want a NaN");
    } else {
        const uint64_t d = ulps_between(got, x87(want.value));
        EXPECT(d <= want.ulps, "st(0) " + show(got) + ", want " + show(x87(want.value)) +
                                   (want.ulps ? " within " + std::to_string(want.ulps) + " ulps" : ""));
    }
    // Invalid operation is signalled exactly where a NaN comes out.
    if (!c.pending)
        EXPECT(!!(f.status() & 0x01) == (want.kind == Kind::nan),
               "invalid-operation flag " + std::to_string(f.status() & 1));
    if (call.stored) {
        const double stored = *call.stored;
        EXPECT(std::isnan(want.stored) ? std::isnan(stored) : bits(stored) == bits(want.stored),
               std::string(routine.stored_name) + " " + show_double(stored) + ", want " + show_double(want.stored));
    }
}

// Every case of a routine under each of its control words, with invalid
// operation masked and unmasked, with the x87 stack empty and with all but
// the registers the routine needs in use; a domain error once abandoned
// and once resumed.
void run_cases(Runner& runner, const Found& at) {
    for (const Case& c : at.routine->cases) {
        std::vector<uint16_t> words;
        if (c.cw == all) words.assign(std::begin(every_mode), std::end(every_mode));
        else if (c.cw == nearest) words.assign(std::begin(nearest_modes), std::end(nearest_modes));
        else words.push_back(static_cast<uint16_t>(c.cw));
        const int full = 8 - at.routine->registers_needed;
        for (uint16_t cw : words)
            for (bool unmask : {false, true}) {
                const Outcome& want = unmask && c.unmasked.kind != Kind::same ? c.unmasked : c.masked;
                if (want.kind == Kind::not_run) continue;
                const uint16_t word = unmask ? cw & ~1 : cw;
                for (int occupied : {0, full}) {
                    runner.run(at, c, word, occupied, false, want);
                    if (want.kind == Kind::domain_x || want.kind == Kind::domain_y)
                        runner.run(at, c, word, occupied, true, want);
                }
            }
    }
}

}  // namespace
}  // namespace math

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: math_test IMAGE.dll [--rebase]\n");
        return 2;
    }
    const bool rebase = argc > 2 && std::strcmp(argv[2], "--rebase") == 0;
    if (rebase) CHECK(reserve_preferred_base());
    int context = 0;
    host::Image loaded;
    std::string problem = host::load_image(argv[1], &context, loaded);
    if (!CHECK_EQ(problem, std::string())) return check::report();
    if (rebase) CHECK(reinterpret_cast<uintptr_t>(loaded.module) != preferred_base);

    math::Image image;
    image.module = loaded.module;
    std::vector<math::Found> found;
    if (!math::locate(image, found)) return check::report();

    AddVectoredExceptionHandler(1, math::on_exception);
    math::Runner runner;
    for (const math::Found& at : found) math::run_cases(runner, at);
    return check::report();
}
