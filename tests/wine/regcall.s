# Calls a routine with every general register set from a RegCall record and
# records every register and the stack pointer as the routine left them
# (see regcall.h). Also two stand-in host service routines for the bridge
# stub, which record the registers and the top of the stack they receive.

        .text
        .globl  _txc_regcall
_txc_regcall:
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        movl    20(%esp), %eax          # the RegCall record
        movl    %eax, _txc_rc_current
        movl    %esp, _txc_rc_saved_esp
        movl    (%eax), %ecx
        movl    %ecx, _txc_rc_target
        movl    32(%eax), %ecx          # arguments, last one first
1:      testl   %ecx, %ecx
        jz      2f
        pushl   32(%eax,%ecx,4)
        decl    %ecx
        jmp     1b
2:      movl    %eax, %edx              # a known pattern in the 64 words below
        leal    -256(%esp), %edi
        movl    $64, %ecx
        movl    $0x5A5A5A5A, %eax
        cld
        rep stosl
        movl    %edx, %eax
        movl    %esp, 88(%eax)          # the stack pointer just before the call
        movl    $_txc_rc_return, 92(%eax)
        movl    8(%eax), %ecx
        movl    12(%eax), %edx
        movl    16(%eax), %ebx
        movl    20(%eax), %esi
        movl    24(%eax), %edi
        movl    28(%eax), %ebp
        cmpl    $0, 52(%eax)
        movl    4(%eax), %eax
        je      3f
        pushfl                          # trace: the trap flag for the call
        orl     $0x100, (%esp)
        popfl
3:      call    *_txc_rc_target

        .globl  _txc_rc_return
_txc_rc_return:
        movl    %eax, _txc_rc_scratch
        movl    _txc_rc_current, %eax
        movl    %ecx, 60(%eax)
        movl    %edx, 64(%eax)
        movl    %ebx, 68(%eax)
        movl    %esi, 72(%eax)
        movl    %edi, 76(%eax)
        movl    %ebp, 80(%eax)
        movl    %esp, 84(%eax)
        movl    _txc_rc_scratch, %ecx
        movl    %ecx, 56(%eax)
        movl    88(%eax), %esi          # the stack around the call's stack pointer
        subl    $256, %esi
        leal    96(%eax), %edi
        movl    $68, %ecx
        cld
        rep movsl

        .globl  _txc_rc_recover
_txc_rc_recover:                        # also where an exception handler resumes
        movl    _txc_rc_saved_esp, %esp
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        ret

# Service routines: record eax, ecx, edx, ebx, esi, edi, ebp, esp and the
# four words on top of the stack into _txc_service_seen, which routine ran
# into _txc_service_which, and return _txc_service_result.
        .globl  _txc_service_a
_txc_service_a:
        movl    %eax, _txc_service_seen
        movl    $1, %eax
        jmp     1f
        .globl  _txc_service_b
_txc_service_b:
        movl    %eax, _txc_service_seen
        movl    $2, %eax
1:      movl    %eax, _txc_service_which
        movl    %ecx, _txc_service_seen+4
        movl    %edx, _txc_service_seen+8
        movl    %ebx, _txc_service_seen+12
        movl    %esi, _txc_service_seen+16
        movl    %edi, _txc_service_seen+20
        movl    %ebp, _txc_service_seen+24
        movl    %esp, _txc_service_seen+28
        movl    (%esp), %eax
        movl    %eax, _txc_service_seen+32
        movl    4(%esp), %eax
        movl    %eax, _txc_service_seen+36
        movl    8(%esp), %eax
        movl    %eax, _txc_service_seen+40
        movl    12(%esp), %eax
        movl    %eax, _txc_service_seen+44
        movl    _txc_service_result, %eax
        ret

        .data
        .p2align 2
        .globl  _txc_rc_current, _txc_rc_saved_esp, _txc_service_seen, _txc_service_which, _txc_service_result
_txc_rc_current:        .long 0
_txc_rc_saved_esp:      .long 0
_txc_rc_target:         .long 0
_txc_rc_scratch:        .long 0
_txc_service_seen:      .fill 12, 4, 0
_txc_service_which:     .long 0
_txc_service_result:    .long 0
