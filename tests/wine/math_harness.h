// The shared harness of the math routines' test (math_test): x87 values and
// FNSAVE images, the image's sections and the address operands of its code,
// the cases and their outcomes, and what each routine's own file
// (math_pow.cpp, math_exp.cpp, math_modf.cpp) tells the harness about its
// routine. The harness (math_harness.cpp) loads the image, calls each
// routine through math_call.s under every control word of a case, and
// compares what comes back bit for bit.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "tests/wine/check.h"

namespace math {

enum : DWORD {
    domain_error = 0xE0000001,
    invalid_operation = 0xC0000090,  // STATUS_FLOAT_INVALID_OPERATION
    overflow = 0xC0000091,           // STATUS_FLOAT_OVERFLOW
    zero_divide = 0xC000008E,        // STATUS_FLOAT_DIVIDE_BY_ZERO
};

// --- values ------------------------------------------------------------------

// An x87 register value.
struct X87 {
    uint64_t mantissa;  // with the explicit integer bit
    uint16_t sign_exponent;
    bool operator==(const X87&) const = default;
};

X87 x87_at(const uint8_t* p);
X87 x87(long double v);
bool is_nan(X87 v);
// Distance in units of the last place of the x87 format between two normal
// values of the same sign; ~0 if they are not comparable so.
uint64_t ulps_between(X87 a, X87 b);
std::string show(X87 v);
std::string hex(uint32_t v);
uint64_t bits(double d);
std::string show_double(double d);

// --- the image's sections, relocations and data ---------------------------

struct Section {
    const uint8_t* start = nullptr;
    uint32_t size = 0, characteristics = 0;
    bool holds(const void* p, size_t n = 1) const {
        auto a = static_cast<const uint8_t*>(p);
        return start && a >= start && a + n <= start + size;
    }
};

Section find_section(HMODULE module, const char* name);

// An absolute address operand of an instruction in a section, found through
// the image's base relocations: the two bytes before it are the opcode and
// the ModR/M byte (mod 00, r/m 101: a 32-bit displacement alone).
struct Operand {
    uint8_t opcode, modrm;
    const uint8_t* target;
};

std::vector<Operand> operands_in(HMODULE module, const Section& code);
std::set<const uint8_t*> targets(const std::vector<Operand>& ops, uint8_t opcode, uint8_t modrm);
// The one element of a set, or null.
const uint8_t* only(const std::set<const uint8_t*>& s);
bool holds_double(const uint8_t* p, uint64_t want);

// The loaded image as the routines' checks see it.
struct Image {
    HMODULE module = nullptr;
    Section data;
    // Past the static data of the routines checked so far: each routine's
    // data follows the one before it in .data.
    const uint8_t* data_end = nullptr;
};

// --- cases -------------------------------------------------------------------

enum class Kind { same, value, nan, domain_x, domain_y, fault, not_run };

struct Outcome {
    Kind kind;
    long double value = 0;  // value: st(0)
    uint64_t ulps = 0;      // value: allowed distance from it
    double stored = 0;      // what the routine stores besides st(0), bit for bit or any NaN
    DWORD code = 0;         // fault: the exception code
};

inline Outcome exact(long double v, double stored = 0) {
    return {Kind::value, v, 0, stored};
}
inline Outcome about(long double v, uint64_t ulps, double stored = 0) {
    return {Kind::value, v, ulps, stored};
}
inline Outcome nan_result(double stored = 0) {
    return {Kind::nan, 0, 0, stored};
}
inline Outcome fault(DWORD code) {
    return {Kind::fault, 0, 0, 0, code};
}
inline const Outcome same{Kind::same}, not_run{Kind::not_run};
inline const Outcome domain_x{Kind::domain_x};  // raised with x left on the x87 stack
inline const Outcome domain_y{Kind::domain_y};  // raised with y left

// Control words, all with invalid operation masked; a case runs under its
// word, and again with invalid operation unmasked.
inline constexpr uint16_t pc64 = 0x037F, pc53 = 0x027F, down = 0x0400, up = 0x0800, chop = 0x0C00;
inline constexpr uint32_t all = 0x10000, nearest = 0x20000;  // sets of words: every mode, nearest at each precision

struct Case {
    double a, b;              // the arguments: x, and the power routine's exponent y
    uint32_t cw;              // a control word, or one of the sets
    Outcome masked;           // under it
    Outcome unmasked = same;  // under it with invalid operation unmasked
    uint16_t pending = 0;     // exception flags set in the status word at the call
};

// --- the routines --------------------------------------------------------------

enum Register { eax, ecx, edx, ebx, esi, edi, ebp };
constexpr uint8_t reg(Register r) {
    return static_cast<uint8_t>(1u << r);
}

// What a call of a routine passes besides the case's values, and where the
// routine leaves a double besides st(0).
struct Call {
    uint32_t extra_words[2] = {};  // stack arguments after the values
    int extra = 0;
    const double* stored = nullptr;  // null: it stores nothing
};

// One routine under test, as its own file describes it.
struct Routine {
    const char* name;         // in the cases' labels
    const char* section;      // its own code section, where it starts
    int values;               // double arguments taken from a case: 1 (x) or 2 (x, y)
    int registers_needed;     // x87 registers it needs free
    uint8_t may_change;       // general registers it may change (reg())
    uint16_t word_in_force;   // control word at a processor exception in it; 0: the caller's
    const char* stored_name;  // what Call::stored is, in messages
    std::span<const Case> cases;
    // Checks its static data and the operands of its code, leaving data_end
    // past its data; false when it cannot be run.
    bool (*locate)(Image& image, const Section& code);
    // Sets up a call; null when the values are all it takes.
    void (*prepare)(Call& call);
};

extern const Routine pow_routine, exp_routine, modf_routine;

}  // namespace math
