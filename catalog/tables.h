// The catalog's private tables, generated per deliverable by txcbuild, and
// the descriptor through which the host reaches the lookup routine.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "image/interface.h"

extern "C" {

// One message: group, signed number, text. Sorted by group, then number;
// each populated group's entries form one run.
struct CatalogEntry {
    uint16_t group;
    int16_t number;
    const char* text;
};
static_assert(sizeof(CatalogEntry) == 8, "an entry is 8 bytes");

// Rows 0 to the group bound. Populated group: index of its first entry and
// its number of entries. Any other group: start -1, count 0.
extern const int32_t group_start_table[];
extern const int32_t group_count_table[];
extern const CatalogEntry catalog_entries[];

// The image's single empty text.
extern const char empty_text[1];

// The host's fixed view of a catalog: 48 bytes read at fixed offsets.
struct CatalogDescriptor {
    int16_t fixed0;  // the fixed fields' values: image/interface.h
    int16_t fixed2;
    uint32_t fixed4;        // the text-length limit (image/interface.h)
    uint32_t fixed8;        // the same
    char catalog_name[12];  // NUL-padded
    int32_t (*lookup_routine)(int32_t group, int32_t number, const char** text_out);
    uint32_t fixed28;
    uint32_t fixed32;
    uint32_t catalog_tag;
    uint32_t fixed40;
    uint32_t fixed44;
};
static_assert(sizeof(CatalogDescriptor) == txc::image_interface::descriptor_size, "");
static_assert(offsetof(CatalogDescriptor, catalog_name) == txc::image_interface::descriptor_name_offset, "");
static_assert(sizeof(CatalogDescriptor::catalog_name) == txc::image_interface::descriptor_name_width, "");
static_assert(offsetof(CatalogDescriptor, lookup_routine) == txc::image_interface::descriptor_lookup_offset, "");
static_assert(offsetof(CatalogDescriptor, fixed28) == 28 && offsetof(CatalogDescriptor, fixed32) == 32, "");
static_assert(offsetof(CatalogDescriptor, catalog_tag) == txc::image_interface::descriptor_tag_offset, "");
static_assert(offsetof(CatalogDescriptor, fixed40) == 40 && offsetof(CatalogDescriptor, fixed44) == 44, "");

extern const CatalogDescriptor catalog_descriptor;

// Finds the text of (group, number). On success stores its address in
// *text_out and returns 0; otherwise stores null and returns -1.
int32_t catalog_lookup(int32_t group, int32_t number, const char** text_out);

}  // extern "C"
