#include "catalog/tables.h"
#include "catalog_config.h"
#include "image/interface.h"

extern "C" const CatalogDescriptor catalog_descriptor = {
    0, -1, txc::image_interface::text_length_limit, txc::image_interface::text_length_limit, TXC_CATALOG_NAME, catalog_lookup, 1, 9683, TXC_CATALOG_TAG, 15, 0,
};
