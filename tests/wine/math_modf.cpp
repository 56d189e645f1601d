// The split routine, modf(x, &integral) (hostsupport/modf.s): its cases. The
// harness is math_harness.cpp.
#include <cmath>

#include "tests/wine/math_harness.h"

namespace math {
namespace {

// It touches nothing but its arguments and its locals.
bool locate(Image& image, const Section& code) {
    CHECK(operands_in(image.module, code).empty());
    return true;
}

// Where it stores the integral part; a value it never gives beforehand.
double part;

void prepare(Call& call) {
    part = -1234.5;
    call.extra_words[0] = reinterpret_cast<uint32_t>(&part);
    call.extra = 1;
    call.stored = &part;
}

const double inf = HUGE_VAL, qnan = NAN;

// x, the fraction in st(0) and the integral part stored. The integral part
// is +0.0 for every |x| < 1.
const Case cases[] = {
    {2.5, 0, all, exact(0.5, 2.0)},
    {-2.5, 0, all, exact(-0.5, -2.0)},
    {123456789.75, 0, all, exact(0.75, 123456789.0)},
    {-0.5, 0, all, exact(-0.5, +0.0)},
    {-0.0, 0, all, exact(-0.0L, +0.0)},
    {-0x1.fffffffffffffp-1, 0, all, exact(-0x1.fffffffffffffp-1L, +0.0)},
    // Integral values: the fraction's sign follows the caller's rounding.
    {1.0, 0, nearest, exact(+0.0L, 1.0)},
    {-1.0, 0, nearest, exact(+0.0L, -1.0)},
    {1e300, 0, nearest, exact(+0.0L, 1e300)},
    {-1.0, 0, pc64 | up, exact(+0.0L, -1.0)},
    {-1.0, 0, pc64 | chop, exact(+0.0L, -1.0)},
    {1.0, 0, pc64 | down, exact(-0.0L, 1.0)},
    {-1.0, 0, pc64 | down, exact(-0.0L, -1.0)},
    {-3.0, 0, pc53 | down, exact(-0.0L, -3.0)},
    // With invalid operation unmasked, inf - inf stays pending past the
    // return: not a case of the routine's own.
    {inf, 0, all, nan_result(inf), not_run},
    {qnan, 0, all, fault(invalid_operation), fault(invalid_operation)},
    // Flags that masked operations left set fire under the fixed word,
    // unless it masks them (denormal, underflow, precision).
    {2.5, 0, pc64, fault(invalid_operation), not_run, 0x01},
    {2.5, 0, pc64, fault(zero_divide), not_run, 0x04},
    {2.5, 0, pc64, fault(overflow), not_run, 0x08},
    {2.5, 0, pc64, exact(0.5, 2.0), not_run, 0x32},
};

}  // namespace

// x and the address for the integral part on the stack; it may change eax
// and ecx, and runs under a word of its own (0x1F72), which is in force at
// any exception it raises.
const Routine modf_routine{"modf", "modf_ASM",      1,     4,      reg(eax) | reg(ecx),
                           0x1F72, "integral part", cases, locate, prepare};

}  // namespace math
