// The exponential routine, exp(x) (hostsupport/exp.s): its static data and
// its cases. The harness is math_harness.cpp.
#include <cmath>

#include "tests/wine/math_harness.h"

namespace math {
namespace {

// Its last-result variable: every call stores its result there too.
const double* last_result = nullptr;

// Its data follows the power routine's: 1.0, then the last-result variable.
// Its code adds 1.0 once and stores once, into the variable.
bool locate(Image& image, const Section& code) {
    std::vector<Operand> ops = operands_in(image.module, code);
    const uint8_t* one = only(targets(ops, 0xDC, 0x05));   // fadd m64
    const uint8_t* last = only(targets(ops, 0xDD, 0x15));  // fst m64
    if (!CHECK(one && last)) return false;
    for (const Operand& op : ops) CHECK(op.target == one || op.target == last);
    CHECK(one >= image.data_end);
    CHECK(last > one && last < one + 16);
    CHECK(image.data.holds(one, 8) && image.data.holds(last, 8));
    CHECK_EQ(reinterpret_cast<uintptr_t>(last) % 8, 0u);
    CHECK(holds_double(one, 0x3FF0000000000000));
    last_result = reinterpret_cast<const double*>(last);
    // Nothing has called it yet.
    CHECK_EQ(bits(*last_result), 0ull);
    image.data_end = last + 8;
    return true;
}

void prepare(Call& call) {
    call.stored = last_result;
}

const double inf = HUGE_VAL, qnan = NAN;

// x, and the last result stored.
const Case cases[] = {
    {0, 0, all, exact(1, 1.0)},
    {-0.0, 0, all, exact(1, 1.0)},
    {1, 0, pc64, about(2.71828182845904523536028747135266250L, 1, 2.718281828459045)},
    {0, 0, pc64, exact(1, 1.0), not_run, 0x3F},
    {inf, 0, all, nan_result(qnan), fault(invalid_operation)},
    {-inf, 0, all, nan_result(qnan), fault(invalid_operation)},
    {710, 0, pc64, about(2.23399476616171103125364445811681001e308L, 1 << 12, inf)},
    {710, 0, pc64 & ~0x08, fault(overflow), fault(overflow)},
};

}  // namespace

// x on the stack; it may change eax.
const Routine exp_routine{"exp", "exp_ASM", 1, 2, reg(eax), 0, "last result", cases, locate, prepare};

}  // namespace math
