# Host bridge stub: the double-precision math-error hook. It hands the error
# to the host's service routine through the Host Context that mcn_main
# recorded, with eax = 1, ecx = 2 and edx = the service table, leaving the
# stack exactly as its caller left it; the service routine returns straight
# to that caller.
#
#   Host Context + 0   dispatch record      dispatch record + 4   service table
#   Host Context + 4   flag record          flag record + 1       flag byte (set to 1)
#                                           service table + 8     service routine
#
# Before any binding there is no Host Context to follow: the stub then
# returns 0 (the error was not dealt with) and touches no memory.

        .section BridgeSt,"xr"
        .globl  _bridge_stub
_bridge_stub:
        movl    _recorded_host_context, %edx
        testl   %edx, %edx
        jz      1f
        movl    4(%edx), %eax           # flag record
        movb    $1, 1(%eax)
        movl    $1, %eax
        movl    $2, %ecx
        movl    (%edx), %edx            # dispatch record
        movl    4(%edx), %edx           # service table
        jmp     *8(%edx)
1:      xorl    %eax, %eax
        ret
