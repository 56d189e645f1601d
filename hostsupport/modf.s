# Split routine: the integral part of a double x, stored as a double at the
# address p (second argument), and the fractional part x - i in st(0).
# Changes eax, ecx and the flags; needs four free x87 registers.
#
# The integral part is FRNDINT of x under the fixed control word 0x1F72
# (rounding toward zero; invalid operation, zero divide and overflow
# unmasked), or +0.0 whenever |x| < 1, negative x and -0.0 included. The
# store and the subtraction run under the caller's word again, so the
# fraction of an integral x is +0.0, or -0.0 when the caller rounds toward
# -inf. A NaN fails the comparison with 1.0 under the fixed word: its
# invalid operation is raised in here, and the caller's word stays unloaded.

        .section modf_ASM,"xr"
        .globl  _split_routine
_split_routine:
        pushl   %ebp
        movl    %esp, %ebp
        subl    $4, %esp                # control-word slot
        fldl    8(%ebp)
        fldl    8(%ebp)                 # x, x
        fnstcw  -4(%ebp)
        movw    -4(%ebp), %cx           # the caller's word waits in cx
        movw    $0x1F72, -4(%ebp)
        fldcw   -4(%ebp)
        fld     %st(0)
        fabs
        fld1
        fcompp                          # 1.0 against |x|
        fnstsw  %ax
        sahf
        jbe     1f                      # |x| >= 1, or a NaN
        fstp    %st(0)
        fldz
1:      frndint                         # i, rounded toward zero
        movw    %cx, -4(%ebp)
        fldcw   -4(%ebp)                # the caller's word again
        movl    16(%ebp), %eax
        fstl    (%eax)                  # *p = i
        fsubrp  %st, %st(1)             # x - i
        leave
        ret
