/*
 * Runs a call through txc_regcall under a vectored exception handler, which fills the Outcome that
 * guarded publishes through the globals below. Single steps are counted and resumed; any other
 * exception ends the call at txc_rc_recover. Exceptions on other threads pass on to the next
 * handler.
 */
#include "tests/wine/regcall.h"

namespace regcall {
namespace {

// One guarded call at a time, in the process: the test programs run them
// one after the other, also when one runs on a thread of its own.
volatile DWORD active_thread = 0;
bool tracing = false;
uintptr_t traced_lo = 0, traced_hi = 0;
Outcome* outcome = nullptr;

LONG CALLBACK on_exception(EXCEPTION_POINTERS* ep) {
    if (active_thread == 0 || GetCurrentThreadId() != active_thread) return EXCEPTION_CONTINUE_SEARCH;
    const EXCEPTION_RECORD* rec = ep->ExceptionRecord;
    CONTEXT* ctx = ep->ContextRecord;
    if (rec->ExceptionCode == EXCEPTION_SINGLE_STEP && tracing) {
        if (ctx->Eip >= traced_lo && ctx->Eip < traced_hi) {
            ++outcome->steps;
            // The trap flag lasts for one step, so it is set again to get the next.
            ctx->EFlags |= 0x100;
        } else {
            ctx->EFlags &= ~0x100u;
            tracing = false;
        }
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    // Code 0 means nothing recorded yet, so the first exception is kept.
    if (outcome->code == 0) {
        outcome->code = rec->ExceptionCode;
        outcome->eip = ctx->Eip;
        outcome->esp = ctx->Esp;
        outcome->ebp = ctx->Ebp;
        if (rec->NumberParameters >= 2) outcome->address = static_cast<uint32_t>(rec->ExceptionInformation[1]);
    }
    tracing = false;
    ctx->EFlags &= ~0x100u;
    // Resuming at the faulting instruction would only raise the exception again.
    ctx->Eip = reinterpret_cast<uintptr_t>(txc_rc_recover);
    return EXCEPTION_CONTINUE_EXECUTION;
}

}  // namespace

Outcome guarded(RegCall& call, uintptr_t trace_lo, uintptr_t trace_hi) {
    // Registered once, on the first call, ahead of the handlers already there.
    static PVOID handler = AddVectoredExceptionHandler(1, on_exception);
    (void)handler;
    Outcome result;
    outcome = &result;
    tracing = call.trace != 0;
    traced_lo = trace_lo;
    traced_hi = trace_hi;
    // Set last, because it arms the handler, which needs the outcome and range above.
    active_thread = GetCurrentThreadId();
    txc_regcall(&call);
    active_thread = 0;
    tracing = false;
    outcome = nullptr;
    return result;
}

}  // namespace regcall
