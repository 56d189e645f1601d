// The power routine, pow(x, y) (hostsupport/pow.s): its static data and its
// cases. The harness is math_harness.cpp.
#include <cmath>

#include "tests/wine/math_harness.h"

namespace math {
namespace {

// Its data leads the routines' static data in .data: 1.0, -1.0, the error
// record and "POW". Its code compares with 1.0 and -1.0, adds 1.0, and
// makes one call, through the import of RaiseException.
bool locate(Image& image, const Section& code) {
    std::vector<Operand> ops = operands_in(image.module, code);
    const uint8_t* one = only(targets(ops, 0xDC, 0x05));           // fadd m64
    std::set<const uint8_t*> compared = targets(ops, 0xDC, 0x15);  // fcom m64
    const uint8_t* import = only(targets(ops, 0xFF, 0x15));        // call m32
    if (!CHECK(one && compared.size() == 2 && compared.count(one) && import)) return false;
    const uint8_t* minus_one = *compared.begin() == one ? *compared.rbegin() : *compared.begin();
    const uint8_t* record = minus_one + 8;
    for (const Operand& op : ops) CHECK(op.target == one || op.target == minus_one || op.target == import);
    CHECK(image.data.holds(one, 8 + 8 + 32 + 4));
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
    image.data_end = record + 36;
    return true;
}

const double inf = HUGE_VAL, qnan = NAN;
const double two31 = 2147483648.0;

const Case cases[] = {
    // Fixed results, through the power-of-two step.
    {2, 10, all, exact(1024)},
    {2, 1, all, exact(2)},
    {2, -1, all, exact(0.5)},
    {-2, 3, all, exact(-8)},
    {-2, 2, all, exact(4)},
    {-2, -1, all, exact(-0.5)},
    {-2, 0, all, exact(1)},
    {-2, -0.0, all, exact(1)},
    {0, 2, all, exact(+0.0L)},
    {-0.0, 3, all, exact(+0.0L)},
    {-2, -two31, nearest, exact(+0.0L)},
    {2, 10, pc64, exact(1024), not_run, 0x3F},
    // Transcendental results; 0.999 and -0.99 take the shortcut.
    {2, 0.5, pc64, about(1.41421356237309504880168872420969808L, 1)},
    {2, 0.999, pc64, about(1.99861418598090504261433513610864847L, 1)},
    {2, -0.99, pc64, about(0.503477775028359407515951461711420151L, 1)},
    // Beyond the double range, still finite in st(0).
    {10, 400, pc64, about(1e400L, 1 << 12)},
    {10, 400, pc53, about(1e400L, 1 << 22)},
    // Domain errors.
    {-8, 1.0 / 3, all, domain_x},
    {-2, 0.5, all, domain_x},
    {0, 0, all, domain_y},
    {0, -1, all, domain_y},
    {-0.0, -1, all, domain_y},
    {-0.0, -0.0, all, domain_y},
    // Domain errors through an invalid operation: the integral test of an
    // exponent outside the 32-bit range, a NaN compared.
    {-1, inf, all, domain_x, fault(invalid_operation)},
    {-1, -inf, all, domain_x, fault(invalid_operation)},
    {-2, two31, all, domain_x, fault(invalid_operation)},
    {-0.5, 1099511627776.0, all, domain_x, fault(invalid_operation)},
    {0, qnan, all, domain_y, fault(invalid_operation)},
    {qnan, 0.5, all, domain_x, fault(invalid_operation)},
    // NaN results, where the usual library would give a number.
    {1, qnan, all, nan_result(), fault(invalid_operation)},
    {1, inf, all, nan_result(), fault(invalid_operation)},
    {1, -inf, all, nan_result(), fault(invalid_operation)},
    {qnan, 0, all, nan_result(), fault(invalid_operation)},
    {qnan, 2, all, nan_result(), fault(invalid_operation)},
    {inf, 2, all, nan_result(), fault(invalid_operation)},
    {inf, -2, all, nan_result(), fault(invalid_operation)},
    {inf, 0, all, nan_result(), fault(invalid_operation)},
    {2, inf, all, nan_result(), fault(invalid_operation)},
    {0.5, inf, all, nan_result(), fault(invalid_operation)},
    {-inf, 3, all, nan_result(), fault(invalid_operation)},
};

}  // namespace

// x and y on the stack; it may change eax and edx.
const Routine pow_routine{"pow", "pow_ASM", 2, 2, reg(eax) | reg(edx), 0, nullptr, cases, locate, nullptr};

}  // namespace math
