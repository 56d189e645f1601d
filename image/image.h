// The records of the image interface: the Image Information Record that
// mcn_main returns, with the catalog list behind it, and the Version-Control
// Record that tkvercn1 copies out.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "catalog/tables.h"
#include "image/interface.h"

extern "C" {

struct ImageInformationRecord {
    char marker[24];       // TXC_RECORD_MARKER, NUL-filled
    uint32_t magic;        // txc::image_interface::record_magic
    uint32_t header_word;  // 8
    char release[6];       // "9.03"
    char build_id[20];     // "9.03.01M2P081512"
    char build_date[26];   // "Aug  9 2016"
    const CatalogDescriptor* const* catalog_list;
    const char* copyright;
    char trailer_text[4];  // "001"
};
static_assert(sizeof(ImageInformationRecord) == txc::image_interface::record_size, "");
static_assert(sizeof(ImageInformationRecord::marker) == txc::image_interface::record_marker_width, "");
static_assert(offsetof(ImageInformationRecord, magic) == txc::image_interface::record_magic_offset, "");
static_assert(offsetof(ImageInformationRecord, build_date) == txc::image_interface::record_build_date_offset, "");
static_assert(sizeof(ImageInformationRecord::build_date) == txc::image_interface::record_build_date_width, "");
static_assert(offsetof(ImageInformationRecord, catalog_list) == txc::image_interface::record_catalog_list_offset, "");
static_assert(offsetof(ImageInformationRecord, copyright) == txc::image_interface::record_copyright_offset, "");
static_assert(offsetof(ImageInformationRecord, trailer_text) == 92, "");

// The record and, directly behind it, the catalog list: one descriptor, then null.
struct ImageHead {
    ImageInformationRecord record;
    const CatalogDescriptor* catalog_list[2];
};

extern ImageHead image_head;

// Set by mcn_main; read only by the host bridge stub.
extern void* recorded_host_context;

struct VersionControlRecord {
    const char* long_build_id;     // word 0
    const char* build_areas;       // 1
    const char* empty2;            // 2
    uint32_t build_time;           // 3: seconds since 1970 UTC
    const char* base;              // 4
    const char* build_unit;        // 5
    const char* core;              // 6
    const char* area_path;         // 7
    const char* empty8;            // 8
    const char* version;           // 9
    const char* separator;         // 10
    const char* empty11;           // 11
    const char* hotfix_slot;       // 12
    const char* description;       // 13
    const char* description_slot;  // 14
    const char* platform;          // 15
    uint32_t zero[txc::image_interface::version_record_words - txc::image_interface::version_word::first_zero];
};
namespace txc::image_interface {
static_assert(sizeof(VersionControlRecord) == 4 * version_record_words, "");
static_assert(offsetof(VersionControlRecord, build_time) == 4 * version_word::build_time, "");
static_assert(offsetof(VersionControlRecord, build_unit) == 4 * version_word::build_unit, "");
static_assert(offsetof(VersionControlRecord, area_path) == 4 * version_word::area_path, "");
static_assert(offsetof(VersionControlRecord, hotfix_slot) == 4 * version_word::hotfix_slot, "");
static_assert(offsetof(VersionControlRecord, description_slot) == 4 * version_word::description_slot, "");
static_assert(offsetof(VersionControlRecord, zero) == 4 * version_word::first_zero, "");
}  // namespace txc::image_interface

const ImageInformationRecord* mcn_main(void* host_context, uint32_t unused);
int32_t tkvercn1(uint32_t* buffer);

}  // extern "C"
