# Calls one x87 math routine of an image the way a host would and records
# what it leaves. Everything goes through the block _math_call_block (laid
# out as MathCall in math_harness.cpp):
#
#   in:  the routine, its stack arguments, the x87 registers in use at the
#        call and their values, the control word and the exception flags
#        pending at the call, the general registers at the call;
#   out: the general registers and the stack pointer after the return, and
#        the whole x87 state (an FNSAVE image, which also leaves the unit
#        clean, so that nothing pending can fire in the test's own code).
#
# int math_call(void) returns 0 after a normal return. A test's exception
# handler that abandons the call resumes at _math_call_recover, which
# returns 1 with the test's registers and control word restored.

        .set    ROUTINE, 0
        .set    NARGS, 4
        .set    ARGS, 8
        .set    CW, 24
        .set    FLAGS, 28
        .set    OCCUPIED, 32
        .set    PRELOAD, 36             # 8 values, 12 bytes apart, deepest first
        .set    REGS_IN, 132            # eax ecx edx ebx esi edi ebp
        .set    REGS_OUT, 160
        .set    ESP_BEFORE, 188
        .set    ESP_AFTER, 192
        .set    FPU, 196                # 108 bytes
        .set    ENV, 304                # 28 bytes
        .set    SAVED_ESP, 332
        .set    SAVED_CW, 336

        .text
        .globl  _math_call
_math_call:
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        fnstcw  _math_call_block+SAVED_CW
        movl    %esp, _math_call_block+SAVED_ESP

        # The x87 state at the call: the registers in use, then the control
        # word and the pending flags through the environment.
        fninit
        movl    _math_call_block+OCCUPIED, %ecx
        movl    $_math_call_block+PRELOAD, %esi
        jecxz   2f
1:      fldt    (%esi)
        addl    $12, %esi
        loop    1b
2:      fnstenv _math_call_block+ENV
        movl    _math_call_block+CW, %eax
        movw    %ax, _math_call_block+ENV
        movl    _math_call_block+FLAGS, %eax
        orw     %ax, _math_call_block+ENV+4
        fldenv  _math_call_block+ENV

        # The arguments, the first nearest the return address.
        movl    _math_call_block+NARGS, %ecx
3:      pushl   _math_call_block+ARGS-4(,%ecx,4)
        loop    3b
        movl    %esp, _math_call_block+ESP_BEFORE

        movl    _math_call_block+REGS_IN+4, %ecx
        movl    _math_call_block+REGS_IN+8, %edx
        movl    _math_call_block+REGS_IN+12, %ebx
        movl    _math_call_block+REGS_IN+16, %esi
        movl    _math_call_block+REGS_IN+20, %edi
        movl    _math_call_block+REGS_IN+24, %ebp
        movl    _math_call_block+REGS_IN, %eax
        call    *_math_call_block+ROUTINE
        movl    %esp, _math_call_block+ESP_AFTER
        movl    %eax, _math_call_block+REGS_OUT
        movl    %ecx, _math_call_block+REGS_OUT+4
        movl    %edx, _math_call_block+REGS_OUT+8
        movl    %ebx, _math_call_block+REGS_OUT+12
        movl    %esi, _math_call_block+REGS_OUT+16
        movl    %edi, _math_call_block+REGS_OUT+20
        movl    %ebp, _math_call_block+REGS_OUT+24
        fnsave  _math_call_block+FPU
        xorl    %eax, %eax
        jmp     4f

        .globl  _math_call_recover
_math_call_recover:
        fninit
        movl    $1, %eax
4:      movl    _math_call_block+SAVED_ESP, %esp
        fldcw   _math_call_block+SAVED_CW
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        ret
