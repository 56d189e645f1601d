// Loading an image away from its preferred base: reserve that address range
// first, so that the loader must relocate the image and apply its fix-ups.
#pragma once

#include <windows.h>

#include <cstdint>

#include "image/interface.h"

inline constexpr uintptr_t preferred_base = txc::image_interface::preferred_base;

// Returns true when the range at the preferred base is now taken.
inline bool reserve_preferred_base() {
    void* p = VirtualAlloc(reinterpret_cast<void*>(preferred_base), 0x100000, MEM_RESERVE, PAGE_NOACCESS);
    return p == reinterpret_cast<void*>(preferred_base);
}
