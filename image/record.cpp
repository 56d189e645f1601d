// The Image Information Record and the catalog list. This object is linked
// right behind the host-support word block, so the record starts
// txc::image_interface::record_offset_in_data bytes into the image's .data.
#include "catalog_config.h"
#include "image/image.h"

namespace {

constexpr char copyright_notice[] =
    " Copyright (c) 2016 by Harrowgate Systems Ltd., Leeds, England, UK. All rights reserved.";
static_assert(sizeof copyright_notice - 1 == 88, "the notice is one line of 88 characters");

}  // namespace

extern "C" {

ImageHead image_head = {
    {
        TXC_RECORD_MARKER,
        txc::image_interface::record_magic,
        8,
        "9.03",
        "9.03.01M2P081512",
        TXC_BUILD_DATE,
        image_head.catalog_list,
        copyright_notice,
        "001",
    },
    {&catalog_descriptor, nullptr},
};

}  // extern "C"
