// The x87 math routines of the host-support set, called in a loaded image
// the way a host's debugger would reach them: each at the start of its own
// code section (pow_ASM, exp_ASM, modf_ASM), found in the module's section
// headers, with the image's .data found through the routines' own address
// operands. Results are read from st(0) as 80-bit values.
//
//   math_test IMAGE.dll [--rebase]
//
// --rebase first reserves the image's preferred base address, so that the
// loader must put it elsewhere and apply the address fix-ups.
#include <windows.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

#include "host/host.h"
#include "tests/wine/check.h"
#include "tests/wine/preferred_base.h"

extern "C" {

// Laid out as the offsets in math_call.s.
struct MathCall {
    uint32_t routine;
    uint32_t nargs;             // stack argument words
    uint32_t args[4];           // args[0] nearest the return address
    uint32_t cw;                // control word at the call
    uint32_t flags;             // exception flags pending in the status word at the call
    uint32_t occupied;          // x87 registers in use at the call
    uint8_t preload[8][12];     // their values, deepest first
    uint32_t regs_in[7];        // eax ecx edx ebx esi edi ebp at the call
    uint32_t regs_out[7];       // the same after the return
    uint32_t esp_before, esp_after;
    uint8_t fpu[108];           // FNSAVE image after the return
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

namespace {

enum : DWORD {
    domain_error = 0xE0000001,
    invalid_operation = 0xC0000090,  // STATUS_FLOAT_INVALID_OPERATION
    overflow = 0xC0000091,           // STATUS_FLOAT_OVERFLOW
    zero_divide = 0xC000008E,        // STATUS_FLOAT_DIVIDE_BY_ZERO
};

enum { eax, ecx, edx, ebx, esi, edi, ebp };

// An x87 register value.
struct X87 {
    uint64_t mantissa;  // with the explicit integer bit
    uint16_t sign_exponent;
    bool operator==(const X87&) const = default;
};

X87 x87_at(const uint8_t* p) {
    X87 v;
    std::memcpy(&v.mantissa, p, 8);
    std::memcpy(&v.sign_exponent, p + 8, 2);
    return v;
}
X87 x87(long double v) { return x87_at(reinterpret_cast<const uint8_t*>(&v)); }

bool is_nan(X87 v) { return (v.sign_exponent & 0x7FFF) == 0x7FFF && (v.mantissa << 1) != 0; }

// Distance in units of the last place of the x87 format between two normal
// values of the same sign; ~0 if they are not comparable so.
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

// --- the image's sections, relocations and data ---------------------------

struct Section {
    const uint8_t* start = nullptr;
    uint32_t size = 0, characteristics = 0;
    bool holds(const void* p, size_t n = 1) const {
        auto a = static_cast<const uint8_t*>(p);
        return start && a >= start && a + n <= start + size;
    }
};

const IMAGE_NT_HEADERS32* nt_headers(HMODULE module) {
    auto base = reinterpret_cast<const uint8_t*>(module);
    return reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
}

Section find_section(HMODULE module, const char* name) {
    const IMAGE_NT_HEADERS32* nt = nt_headers(module);
    const IMAGE_SECTION_HEADER* s = IMAGE_FIRST_SECTION(nt);
    for (unsigned i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++s)
        if (std::strncmp(reinterpret_cast<const char*>(s->Name), name, IMAGE_SIZEOF_SHORT_NAME) == 0)
            return {reinterpret_cast<const uint8_t*>(module) + s->VirtualAddress, s->Misc.VirtualSize,
                    s->Characteristics};
    return {};
}

// An absolute address operand of an instruction in a section, found through
// the image's base relocations: the two bytes before it are the opcode and
// the ModR/M byte (mod 00, r/m 101: a 32-bit displacement alone).
struct Operand {
    uint8_t opcode, modrm;
    const uint8_t* target;
};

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

const uint8_t* only(const std::set<const uint8_t*>& s) { return s.size() == 1 ? *s.begin() : nullptr; }

bool holds_double(const uint8_t* p, uint64_t want) {
    uint64_t u;
    std::memcpy(&u, p, 8);
    return u == want;
}

struct Located {
    Section pow, exp, modf, data;
    double* last_result = nullptr;  // the exponential routine's last-result variable
};

// The routines' sections and their static data: the power routine's 1.0,
// -1.0, error record and "POW", then the exponential routine's 1.0 and
// last-result variable, in .data in that order.
bool locate(HMODULE module, Located& at) {
    at.pow = find_section(module, "pow_ASM");
    at.exp = find_section(module, "exp_ASM");
    at.modf = find_section(module, "modf_ASM");
    at.data = find_section(module, ".data");
    const uint32_t code = IMAGE_SCN_CNT_CODE | IMAGE_SCN_MEM_EXECUTE | IMAGE_SCN_MEM_READ;
    for (const Section* s : {&at.pow, &at.exp, &at.modf}) {
        if (!CHECK(s->start != nullptr)) return false;
        CHECK_EQ(s->characteristics & (code | IMAGE_SCN_MEM_WRITE), code);
    }
    if (!CHECK(at.data.start != nullptr)) return false;

    // Power routine: comparisons with 1.0 and -1.0, additions of 1.0, and
    // one call, through the import of RaiseException.
    std::vector<Operand> ops = operands_in(module, at.pow);
    const uint8_t* one = only(targets(ops, 0xDC, 0x05));                  // fadd m64
    std::set<const uint8_t*> compared = targets(ops, 0xDC, 0x15);          // fcom m64
    const uint8_t* import = only(targets(ops, 0xFF, 0x15));               // call m32
    if (!CHECK(one && compared.size() == 2 && compared.count(one) && import)) return false;
    const uint8_t* minus_one = *compared.begin() == one ? *compared.rbegin() : *compared.begin();
    const uint8_t* record = minus_one + 8;
    for (const Operand& op : ops) CHECK(op.target == one || op.target == minus_one || op.target == import);
    CHECK(at.data.holds(one, 8 + 8 + 32 + 4));
    CHECK(holds_double(one, 0x3FF0000000000000));
    CHECK_EQ(static_cast<const void*>(minus_one), static_cast<const void*>(one + 8));
    CHECK(holds_double(minus_one, 0xBFF0000000000000));
    uint32_t type, name;
    std::memcpy(&type, record, 4);
    std::memcpy(&name, record + 4, 4);
    CHECK_EQ(type, 0u);
    CHECK_EQ(name, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(record + 32)));
    CHECK(holds_double(record + 8, 0));
    CHECK(holds_double(record + 16, 0));
    CHECK(holds_double(record + 24, 0x7FEFFFFFD7B9609A));
    CHECK(std::memcmp(record + 32, "POW", 4) == 0);
    uint32_t raise;
    std::memcpy(&raise, import, 4);
    CHECK_EQ(raise, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(
                        GetProcAddress(GetModuleHandleA("kernel32.dll"), "RaiseException"))));

    // Exponential routine: one addition of 1.0 and one store, into the
    // last-result variable.
    ops = operands_in(module, at.exp);
    const uint8_t* exp_one = only(targets(ops, 0xDC, 0x05));
    const uint8_t* last = only(targets(ops, 0xDD, 0x15));                 // fst m64
    if (!CHECK(exp_one && last)) return false;
    for (const Operand& op : ops) CHECK(op.target == exp_one || op.target == last);
    CHECK(exp_one >= record + 36);
    CHECK(last > exp_one && last < exp_one + 16);
    CHECK(at.data.holds(exp_one, 8) && at.data.holds(last, 8));
    CHECK_EQ(reinterpret_cast<uintptr_t>(last) % 8, 0u);
    CHECK(holds_double(exp_one, 0x3FF0000000000000));
    at.last_result = reinterpret_cast<double*>(const_cast<uint8_t*>(last));

    // The split routine touches nothing but its arguments and its locals.
    CHECK(operands_in(module, at.modf).empty());
    return true;
}

// --- the cases -------------------------------------------------------------

enum class Routine { pow, exp, modf };
const char* const routine_names[] = {"pow", "exp", "modf"};
const int registers_needed[] = {2, 2, 4};

enum class Kind { same, value, nan, domain_x, domain_y, fault, not_run };

struct Outcome {
    Kind kind;
    long double value = 0;  // value: st(0)
    uint64_t ulps = 0;      // value: allowed distance from it
    double stored = 0;      // the last-result variable (exp) or the integral part (modf), bit for bit or any NaN
    DWORD code = 0;         // fault: the exception code
};

Outcome exact(long double v, double stored = 0) { return {Kind::value, v, 0, stored}; }
Outcome about(long double v, uint64_t ulps, double stored = 0) { return {Kind::value, v, ulps, stored}; }
Outcome nan_result(double stored = 0) { return {Kind::nan, 0, 0, stored}; }
Outcome fault(DWORD code) { return {Kind::fault, 0, 0, 0, code}; }
const Outcome same{Kind::same}, not_run{Kind::not_run};
const Outcome domain_x{Kind::domain_x};  // raised with x left on the x87 stack
const Outcome domain_y{Kind::domain_y};  // raised with y left

// Control words, all with invalid operation masked; a case runs under its
// word, and again with invalid operation unmasked.
const uint16_t pc64 = 0x037F, pc53 = 0x027F, down = 0x0400, up = 0x0800, chop = 0x0C00;
const uint16_t every_mode[] = {pc64, pc64 | down, pc64 | up, pc64 | chop, pc53, pc53 | down, pc53 | up, pc53 | chop};
const uint16_t nearest_modes[] = {pc64, pc53};
const uint32_t all = 0x10000, nearest = 0x20000;  // sets of words

struct Case {
    Routine routine;
    double a, b;            // pow: base, exponent; exp, modf: the argument
    uint32_t cw;            // a control word, or one of the sets
    Outcome masked;         // under it
    Outcome unmasked = same;  // under it with invalid operation unmasked
    uint16_t pending = 0;   // exception flags set in the status word at the call
};

const double inf = HUGE_VAL, qnan = NAN;
const double two31 = 2147483648.0;

const Case cases[] = {
    // Power routine: fixed results, through the power-of-two step.
    {Routine::pow, 2, 10, all, exact(1024)},
    {Routine::pow, 2, 1, all, exact(2)},
    {Routine::pow, 2, -1, all, exact(0.5)},
    {Routine::pow, -2, 3, all, exact(-8)},
    {Routine::pow, -2, 2, all, exact(4)},
    {Routine::pow, -2, -1, all, exact(-0.5)},
    {Routine::pow, -2, 0, all, exact(1)},
    {Routine::pow, -2, -0.0, all, exact(1)},
    {Routine::pow, 0, 2, all, exact(+0.0L)},
    {Routine::pow, -0.0, 3, all, exact(+0.0L)},
    {Routine::pow, -2, -two31, nearest, exact(+0.0L)},
    {Routine::pow, 2, 10, pc64, exact(1024), not_run, 0x3F},
    // Transcendental results; 0.999 and -0.99 take the shortcut.
    {Routine::pow, 2, 0.5, pc64, about(1.41421356237309504880168872420969808L, 1)},
    {Routine::pow, 2, 0.999, pc64, about(1.99861418598090504261433513610864847L, 1)},
    {Routine::pow, 2, -0.99, pc64, about(0.503477775028359407515951461711420151L, 1)},
    // Beyond the double range, still finite in st(0).
    {Routine::pow, 10, 400, pc64, about(1e400L, 1 << 12)},
    {Routine::pow, 10, 400, pc53, about(1e400L, 1 << 22)},
    // Domain errors.
    {Routine::pow, -8, 1.0 / 3, all, domain_x},
    {Routine::pow, -2, 0.5, all, domain_x},
    {Routine::pow, 0, 0, all, domain_y},
    {Routine::pow, 0, -1, all, domain_y},
    {Routine::pow, -0.0, -1, all, domain_y},
    {Routine::pow, -0.0, -0.0, all, domain_y},
    // Domain errors through an invalid operation: the integral test of an
    // exponent outside the 32-bit range, a NaN compared.
    {Routine::pow, -1, inf, all, domain_x, fault(invalid_operation)},
    {Routine::pow, -1, -inf, all, domain_x, fault(invalid_operation)},
    {Routine::pow, -2, two31, all, domain_x, fault(invalid_operation)},
    {Routine::pow, -0.5, 1099511627776.0, all, domain_x, fault(invalid_operation)},
    {Routine::pow, 0, qnan, all, domain_y, fault(invalid_operation)},
    {Routine::pow, qnan, 0.5, all, domain_x, fault(invalid_operation)},
    // NaN results, where the usual library would give a number.
    {Routine::pow, 1, qnan, all, nan_result(), fault(invalid_operation)},
    {Routine::pow, 1, inf, all, nan_result(), fault(invalid_operation)},
    {Routine::pow, 1, -inf, all, nan_result(), fault(invalid_operation)},
    {Routine::pow, qnan, 0, all, nan_result(), fault(invalid_operation)},
    {Routine::pow, qnan, 2, all, nan_result(), fault(invalid_operation)},
    {Routine::pow, inf, 2, all, nan_result(), fault(invalid_operation)},
    {Routine::pow, inf, -2, all, nan_result(), fault(invalid_operation)},
    {Routine::pow, inf, 0, all, nan_result(), fault(invalid_operation)},
    {Routine::pow, 2, inf, all, nan_result(), fault(invalid_operation)},
    {Routine::pow, 0.5, inf, all, nan_result(), fault(invalid_operation)},
    {Routine::pow, -inf, 3, all, nan_result(), fault(invalid_operation)},

    // Exponential routine.
    {Routine::exp, 0, 0, all, exact(1, 1.0)},
    {Routine::exp, -0.0, 0, all, exact(1, 1.0)},
    {Routine::exp, 1, 0, pc64, about(2.71828182845904523536028747135266250L, 1, 2.718281828459045)},
    {Routine::exp, 0, 0, pc64, exact(1, 1.0), not_run, 0x3F},
    {Routine::exp, inf, 0, all, nan_result(qnan), fault(invalid_operation)},
    {Routine::exp, -inf, 0, all, nan_result(qnan), fault(invalid_operation)},
    {Routine::exp, 710, 0, pc64, about(2.23399476616171103125364445811681001e308L, 1 << 12, inf)},
    {Routine::exp, 710, 0, pc64 & ~0x08, fault(overflow), fault(overflow)},

    // Split routine: the integral part is +0.0 for every |x| < 1.
    {Routine::modf, 2.5, 0, all, exact(0.5, 2.0)},
    {Routine::modf, -2.5, 0, all, exact(-0.5, -2.0)},
    {Routine::modf, 123456789.75, 0, all, exact(0.75, 123456789.0)},
    {Routine::modf, -0.5, 0, all, exact(-0.5, +0.0)},
    {Routine::modf, -0.0, 0, all, exact(-0.0L, +0.0)},
    {Routine::modf, -0x1.fffffffffffffp-1, 0, all, exact(-0x1.fffffffffffffp-1L, +0.0)},
    // Integral values: the fraction's sign follows the caller's rounding.
    {Routine::modf, 1.0, 0, nearest, exact(+0.0L, 1.0)},
    {Routine::modf, -1.0, 0, nearest, exact(+0.0L, -1.0)},
    {Routine::modf, 1e300, 0, nearest, exact(+0.0L, 1e300)},
    {Routine::modf, -1.0, 0, pc64 | up, exact(+0.0L, -1.0)},
    {Routine::modf, -1.0, 0, pc64 | chop, exact(+0.0L, -1.0)},
    {Routine::modf, 1.0, 0, pc64 | down, exact(-0.0L, 1.0)},
    {Routine::modf, -1.0, 0, pc64 | down, exact(-0.0L, -1.0)},
    {Routine::modf, -3.0, 0, pc53 | down, exact(-0.0L, -3.0)},
    // With invalid operation unmasked, inf - inf stays pending past the
    // return: not a case of the routine's own.
    {Routine::modf, inf, 0, all, nan_result(inf), not_run},
    {Routine::modf, qnan, 0, all, fault(invalid_operation), fault(invalid_operation)},
    // Flags that masked operations left set fire under the fixed word,
    // unless it masks them (denormal, underflow, precision).
    {Routine::modf, 2.5, 0, pc64, fault(invalid_operation), not_run, 0x01},
    {Routine::modf, 2.5, 0, pc64, fault(zero_divide), not_run, 0x04},
    {Routine::modf, 2.5, 0, pc64, fault(overflow), not_run, 0x08},
    {Routine::modf, 2.5, 0, pc64, exact(0.5, 2.0), not_run, 0x32},
};

// --- running a case --------------------------------------------------------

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
    Located at;
    void* routine[3];
    double part;          // the split routine's integral part
    uint32_t serial = 0;  // makes the register values of each call different

    void run(const Case& c, uint16_t cw, int occupied, bool resume, const Outcome& want);
};

std::string label(const Case& c, uint16_t cw, int occupied, bool resume) {
    char buf[160];
    int n = std::snprintf(buf, sizeof buf, "%s(%.17g", routine_names[static_cast<int>(c.routine)], c.a);
    if (c.routine == Routine::pow) n += std::snprintf(buf + n, sizeof buf - n, ", %.17g", c.b);
    std::snprintf(buf + n, sizeof buf - n, ") cw %04X pending %02X, %d registers in use%s: ", cw, c.pending,
                  occupied, resume ? ", resumed" : "");
    return buf;
}

#define EXPECT(cond, what) ::check::record(static_cast<bool>(cond), __FILE__, __LINE__, where + (what))

void Runner::run(const Case& c, uint16_t cw, int occupied, bool resume, const Outcome& want) {
    const std::string where = label(c, cw, occupied, resume);
    const bool domain = want.kind == Kind::domain_x || want.kind == Kind::domain_y;
    MathCall& m = math_call_block;
    const int r = static_cast<int>(c.routine);
    m.routine = reinterpret_cast<uint32_t>(routine[r]);
    std::memcpy(&m.args[0], &c.a, 8);
    if (c.routine == Routine::pow) std::memcpy(&m.args[2], &c.b, 8);
    part = -1234.5;
    if (c.routine == Routine::modf) m.args[2] = reinterpret_cast<uint32_t>(&part);
    m.nargs = c.routine == Routine::pow ? 4 : c.routine == Routine::exp ? 2 : 3;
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
            EXPECT(raised.flags == 0 && raised.arguments == 0,
                   "exception flags " + std::to_string(raised.flags) + ", arguments " + std::to_string(raised.arguments));
            Fpu f{raised.fpu};
            EXPECT(f.control() == cw, "control word at the raise " + hex(f.control()));
            EXPECT(f.depth() == occupied + 1, "x87 stack depth at the raise " + std::to_string(f.depth()));
            EXPECT(f.st(0) == left, "st(0) at the raise " + show(f.st(0)) + ", want " + show(left));
            check_below(f, "at the raise");
        } else {
            const Section& own = c.routine == Routine::pow ? at.pow : c.routine == Routine::exp ? at.exp : at.modf;
            EXPECT(own.holds(raised.address), "raised outside the routine");
            // The split routine's own word is still in force.
            const uint16_t in_force = c.routine == Routine::modf ? 0x1F72 : cw;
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
    const bool may_change[3][7] = {
        {true, false, true, false, false, false, false},   // power: eax, edx
        {true, false, false, false, false, false, false},  // exponential: eax
        {true, true, false, false, false, false, false},   // split: eax, ecx
    };
    static const char* const names[] = {"eax", "ecx", "edx", "ebx", "esi", "edi", "ebp"};
    for (int i = 0; i < 7; ++i)
        if (!may_change[r][i]) EXPECT(m.regs_out[i] == m.regs_in[i], std::string(names[i]) + " changed");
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
        EXPECT(!!(f.status() & 0x01) == (want.kind == Kind::nan), "invalid-operation flag " +
                                                                      std::to_string(f.status() & 1));
    if (c.routine != Routine::pow) {
        const double stored = c.routine == Routine::exp ? *at.last_result : part;
        const char* what = c.routine == Routine::exp ? "last result " : "integral part ";
        EXPECT(std::isnan(want.stored) ? std::isnan(stored) : bits(stored) == bits(want.stored),
               what + show_double(stored) + ", want " + show_double(want.stored));
    }
}

void run_cases(Runner& runner) {
    for (const Case& c : cases) {
        std::vector<uint16_t> words;
        if (c.cw == all) words.assign(std::begin(every_mode), std::end(every_mode));
        else if (c.cw == nearest) words.assign(std::begin(nearest_modes), std::end(nearest_modes));
        else words.push_back(static_cast<uint16_t>(c.cw));
        const int full = 8 - registers_needed[static_cast<int>(c.routine)];
        for (uint16_t cw : words)
            for (bool unmask : {false, true}) {
                const Outcome& want = unmask && c.unmasked.kind != Kind::same ? c.unmasked : c.masked;
                if (want.kind == Kind::not_run) continue;
                const uint16_t word = unmask ? cw & ~1 : cw;
                for (int occupied : {0, full}) {
                    runner.run(c, word, occupied, false, want);
                    if (want.kind == Kind::domain_x || want.kind == Kind::domain_y)
                        runner.run(c, word, occupied, true, want);
                }
            }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: math_test IMAGE.dll [--rebase]\n");
        return 2;
    }
    const bool rebase = argc > 2 && std::strcmp(argv[2], "--rebase") == 0;
    if (rebase) CHECK(reserve_preferred_base());
    int context = 0;
    host::Image image;
    std::string problem = host::load_image(argv[1], &context, image);
    if (!CHECK_EQ(problem, std::string())) return check::report();
    if (rebase) CHECK(reinterpret_cast<uintptr_t>(image.module) != preferred_base);

    Runner runner;
    if (!locate(image.module, runner.at)) return check::report();
    // Nothing has called the exponential routine yet.
    CHECK_EQ(bits(*runner.at.last_result), 0ull);
    runner.routine[0] = const_cast<uint8_t*>(runner.at.pow.start);
    runner.routine[1] = const_cast<uint8_t*>(runner.at.exp.start);
    runner.routine[2] = const_cast<uint8_t*>(runner.at.modf.start);

    AddVectoredExceptionHandler(1, on_exception);
    run_cases(runner);
    return check::report();
}
