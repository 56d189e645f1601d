# Exponential routine: e^x for a double x, result in st(0), left in the x87
# register format; a copy rounded to double goes to the last-result
# variable. Changes eax and the flags; needs two free x87 registers.
#
# t = x*log2(e), always split into n = floor(t) (FRNDINT under the caller's
# control word with rounding toward -inf) and f = t - n in [0,1); the result
# is (f2xm1(f) + 1) scaled by 2^n. An infinite x gives inf - inf, an invalid
# operation. The wait after the store delivers an overflow of the double
# copy inside the routine.

        .include "pow2_step.inc"

        .section exp_ASM,"xr"
        .globl  _exponential_routine
_exponential_routine:
        pushl   %ebp
        movl    %esp, %ebp
        subl    $4, %esp                # control-word slot
        fldl2e
        fmull   8(%ebp)                 # t = x*log2(e)
        pow2_step -4, exp_one
        fstl    _exp_last_result
        fwait
        leave
        ret

        .data
        .p2align 3
exp_one:
        .double 1.0
        .globl  _exp_last_result
_exp_last_result:                       # 0.0 until the first call
        .double 0.0
