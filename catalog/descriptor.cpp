/*
 * Fills in the constant descriptor that the host reads at fixed offsets to reach the catalog's
 * name, tag and lookup routine.
 */
#include "catalog/tables.h"
#include "catalog_config.h"
#include "image/interface.h"

using namespace txc::image_interface;

extern "C" const CatalogDescriptor catalog_descriptor = {
    descriptor_fixed0,  descriptor_fixed2,  text_length_limit, text_length_limit,  TXC_CATALOG_NAME,   catalog_lookup,
    descriptor_fixed28, descriptor_fixed32, TXC_CATALOG_TAG,   descriptor_fixed40, descriptor_fixed44,
};
