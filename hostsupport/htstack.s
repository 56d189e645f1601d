# Stack probes. Both lower the stack by N bytes (N in eax) and touch every
# 4096-byte page of the new space from the top down before the stack pointer
# moves, so that the system's guard page grows the stack one page at a time.
#
# Allocation probe: the caller's stack pointer ends N bytes lower, eax holds
# the return address, ecx is preserved. Touches only read.
#
# Frame probe: opens a standard frame (saved ebp where the return address
# was, ebp pointing at it) with N bytes of locals below, and jumps back.
# Touches read each word and write it back unchanged. On exit eax = N mod
# 4096, ecx = the new stack pointer, edx = the return address.

        .section htstack_,"xr"
        .globl  _alloc_probe
_alloc_probe:
        pushl   %ecx
        leal    8(%esp), %ecx           # A: the caller's stack pointer before the call
1:      cmpl    $0x1000, %eax
        jb      2f
        subl    $0x1000, %ecx
        subl    $0x1000, %eax
        testl   %eax, (%ecx)            # read one word of the page
        jmp     1b
2:      subl    %eax, %ecx
        testl   %eax, (%ecx)            # the new top itself
        # Nothing is read from below the stack pointer: an exception frame or
        # a debugger's trace step may be written there at any instruction.
        # So ecx comes back and A takes its slot before the stack moves.
        movl    (%esp), %eax            # the caller's ecx
        movl    %ecx, (%esp)            # A
        movl    %eax, %ecx
        movl    4(%esp), %eax           # the return address
        popl    %esp                    # the stack pointer to A
        pushl   %eax
        ret

        .globl  _frame_probe
_frame_probe:
        popl    %edx                    # return address
        pushl   %ebp                    # F: the caller's ebp in its slot
        movl    %esp, %ecx
1:      cmpl    $0x1000, %eax
        jb      2f
        subl    $0x1000, %ecx
        orl     $0, (%ecx)              # read and write back one word of the page
        subl    $0x1000, %eax
        jmp     1b
2:      subl    %eax, %ecx
        orl     $0, (%ecx)
        movl    %esp, %ebp
        movl    %ecx, %esp
        jmp     *%edx
