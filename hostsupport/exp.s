# Exponential routine: e^x for a double x, result in st(0), left in the x87
# register format; a copy rounded to double goes to the last-result
# variable. Changes eax and the flags; needs two free x87 registers.
#
# t = x*log2(e), always split into n = floor(t) (FRNDINT under the caller's
# control word with rounding toward -inf) and f = t - n in [0,1); the result
# is (f2xm1(f) + 1) scaled by 2^n. An infinite x gives inf - inf, an invalid
# operation. The wait after the store delivers an overflow of the double
# copy inside the routine.

        .section exp_ASM,"xr"
        .globl  _exponential_routine
_exponential_routine:
        pushl   %ebp
        movl    %esp, %ebp
        subl    $4, %esp                # control-word slot
        fldl2e
        fmull   8(%ebp)                 # t = x*log2(e)
        fnstcw  -4(%ebp)
        movw    -4(%ebp), %ax           # the caller's word waits in ax
        andw    $0xF3FF, -4(%ebp)
        orw     $0x0400, -4(%ebp)       # the same word, rounding toward -inf
        fldcw   -4(%ebp)
        fld     %st(0)
        frndint                         # n = floor(t)
        movw    %ax, -4(%ebp)
        fldcw   -4(%ebp)                # the caller's word again
        fxch
        fsub    %st(1), %st             # f = t - n
        f2xm1
        faddl   exp_one                 # 2^f
        fscale                          # 2^f * 2^n
        fstp    %st(1)                  # drop n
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
