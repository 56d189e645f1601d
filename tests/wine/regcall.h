// Calling machine-level routines with chosen registers and recording what
// they leave (regcall.s), and a guard that turns an exception inside such a
// call into a record instead of the end of the program.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

extern "C" {

struct RegCall {
    uint32_t target;                             // routine to call
    uint32_t eax, ecx, edx, ebx, esi, edi, ebp;  // registers at the call
    uint32_t nargs;                              // stack arguments, at most 4
    uint32_t args[4];
    uint32_t trace;  // nonzero: call with the trap flag set
    uint32_t out_eax, out_ecx, out_edx, out_ebx, out_esi, out_edi, out_ebp, out_esp;
    uint32_t sp_call;         // the stack pointer just before the call instruction
    uint32_t return_address;  // the call's return address
    // After the return, the stack from sp_call - 256 to sp_call + 16: stack[63]
    // is the call's return-address slot, stack[64] the first argument. The 64
    // words below sp_call hold 0x5A5A5A5A before the call.
    uint32_t stack[68];
};

void txc_regcall(RegCall* call);
extern char txc_rc_recover[];

// The stand-in service routines: a records 1 in txc_service_which, b 2.
void txc_service_a();
void txc_service_b();
// eax, ecx, edx, ebx, esi, edi, ebp, esp as received, then the four words on top of the stack.
extern uint32_t txc_service_seen[12];
extern uint32_t txc_service_which;
extern uint32_t txc_service_result;

}  // extern "C"

static_assert(offsetof(RegCall, nargs) == 32);
static_assert(offsetof(RegCall, trace) == 52);
static_assert(offsetof(RegCall, out_eax) == 56);
static_assert(offsetof(RegCall, out_esp) == 84);
static_assert(offsetof(RegCall, sp_call) == 88);
static_assert(offsetof(RegCall, stack) == 96);

namespace regcall {

// What happened inside a guarded call.
struct Outcome {
    DWORD code = 0;  // exception code, 0 if none
    uint32_t eip = 0, esp = 0, ebp = 0;
    uint32_t address = 0;  // the address that an access fault or stack overflow names, if any
    uint32_t steps = 0;    // single steps taken inside the traced range
};

// Runs `call` on this thread. An exception inside it is recorded and the call
// abandoned (the registers out are then not set). With call.trace set, every
// instruction executed inside [trace_lo, trace_hi) is single-stepped.
Outcome guarded(RegCall& call, uintptr_t trace_lo = 0, uintptr_t trace_hi = 0);

}  // namespace regcall
