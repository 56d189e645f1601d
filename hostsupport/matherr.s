# Default math-error hooks and the hook table. A hook takes the address of a
# math-error record, which these do not read, and returns non-zero: the error
# is dealt with. The table names one hook per precision, in the order of the
# hook names: single (_matherrf), double (the host bridge stub), extended
# (_matherrl).

        .text
        .globl  __matherrf
__matherrf:
        movl    $1, %eax
        ret

        .globl  __matherrl
__matherrl:
        movl    $1, %eax
        ret

        .data
        .p2align 2
        .globl  _matherr_hook_table
_matherr_hook_table:
        .long   3
        .long   __matherrf
        .long   _bridge_stub
        .long   __matherrl
