#include "catalog/tables.h"
#include "catalog_config.h"

extern "C" const CatalogDescriptor catalog_descriptor = {
    0, -1, 1024, 1024, TXC_CATALOG_NAME, catalog_lookup, 1, 9683, TXC_CATALOG_TAG, 15, 0,
};
