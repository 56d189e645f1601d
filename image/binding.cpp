// Library entry point and binding: the only code that runs between load and
// the first lookup is one store.
#include "image/image.h"

extern "C" {

void* recorded_host_context = nullptr;

// The platform's library entry routine: nothing to set up, nothing to release.
int __stdcall DllEntry(void*, uint32_t, void*) {
    return 1;
}

const ImageInformationRecord* mcn_main(void* host_context, uint32_t) {
    recorded_host_context = host_context;
    return &image_head.record;
}

}  // extern "C"
