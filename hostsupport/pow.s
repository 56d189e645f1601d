# Power routine: x^y for doubles x (base, first argument) and y (exponent),
# result in st(0), left in the x87 register format. Changes eax, edx and the
# flags; needs two free x87 registers.
#
# Positive base: t = y*log2(x), then 2^t. Negative base: y must be an
# integer that fits in 32 bits (FIST and FICOM test it); then the result is
# 2^(y*log2|x|), negated when y is odd. Zero base: +0.0 for y > 0. Anything
# else is a domain error, raised as exception 0xE0000001.
#
# 2^t: for -1 < t < 1 directly as f2xm1(t) + 1. Otherwise split t into
# n = floor(t) (FRNDINT under the caller's control word with rounding
# toward -inf) and f = t - n in [0,1), and scale f2xm1(f) + 1 by 2^n.
#
# All comparisons signal on a NaN: with invalid operation masked they come
# out unordered, unmasked the processor's exception is raised in here.

        .include "pow2_step.inc"

# Range test and 2^t: t in st(0) on entry, 2^t alone in st(0) at the end.
        .macro  exp2_of_t
        fcoml   pow_one
        fnstsw  %ax
        sahf
        jae     7f                      # t >= 1
        fcoml   pow_minus_one
        fnstsw  %ax
        sahf
        jbe     7f                      # t <= -1, or unordered
        f2xm1                           # -1 < t < 1: no scaling needed
        faddl   pow_one
        jmp     8f
7:      pow2_step -8, pow_one
8:
        .endm

        .section pow_ASM,"xr"
        .globl  _power_routine
_power_routine:
        pushl   %ebp
        movl    %esp, %ebp
        subl    $8, %esp                # -4: integer slot, -8: control-word slot
        fldl    16(%ebp)                # y
        fldl    8(%ebp)                 # x, y
        ftst
        fnstsw  %ax
        sahf
        jb      1f                      # x < 0, or a NaN
        je      3f                      # x = 0, either sign
        fyl2x                           # t = y*log2(x)
        exp2_of_t
        leave
        ret

1:      fxch                            # y, x
        fistl   -4(%ebp)
        ficoml  -4(%ebp)
        fnstsw  %ax
        sahf
        jne     4f                      # not integral, or out of range
        fxch                            # x, y
        fabs
        fyl2x                           # t = y*log2|x|
        exp2_of_t
        testb   $1, -4(%ebp)
        jz      2f
        fchs                            # odd exponent
2:      leave
        ret

3:      fstp    %st(0)                  # drop x
        ftst
        fnstsw  %ax
        sahf
        jbe     5f                      # y <= 0, or a NaN: y stays
        fstp    %st(0)
        fldz                            # +0.0 for either zero
        leave
        ret

4:      fstp    %st(0)                  # drop y, leaving x

# Domain error. The wait delivers an invalid operation that the last test
# left pending, so that with invalid operation unmasked the processor's
# exception comes first. Should the handler resume execution, the value left
# on the x87 stack is replaced by the default NaN (sign set, quiet bit only)
# and the routine returns as usual; ecx is kept across the system call.
5:      fwait
        pushl   %ecx
        pushl   $0                      # no argument array
        pushl   $0                      # no arguments
        pushl   $0                      # continuable
        pushl   $0xE0000001
        call    *__imp__RaiseException@16
        popl    %ecx
        movl    $0, -8(%ebp)
        movl    $0xFFF80000, -4(%ebp)
        fstp    %st(0)
        fldl    -8(%ebp)
        leave
        ret

        .data
        .p2align 3
pow_one:
        .double 1.0
pow_minus_one:
        .double -1.0
# The power error record, laid out as a System V math-error record. Nothing
# reads or writes it.
        .globl  _pow_error_record
_pow_error_record:
        .long   0                       # type
        .long   pow_name                # name
        .double 0.0                     # first argument
        .double 0.0                     # second argument
        .quad   0x7FEFFFFFD7B9609A      # return value, 1.797693e308
pow_name:
        .asciz  "POW"
