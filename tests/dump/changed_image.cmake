# A copy of the txc004zt source with one message changed, one added and one
# removed, built into an image of its own, for txcdiff to tell from the
# shipped one. Included by the cross project's tests.
set(txc_changed_src "${CMAKE_BINARY_DIR}/dump/changed/txc004zt")
file(READ "${TXC_ROOT}/catalogs/txc004zt/615.txt" txc_group)
# 615.1 changed, 615.2 removed, 615.80 added.
string(REGEX REPLACE "\n1 [^\n]*\n" "\n1 Changed: the selector's title\n" txc_group "${txc_group}")
string(REGEX REPLACE "\n2 [^\n]*\n" "\n" txc_group "${txc_group}")
string(APPEND txc_group "80 Added: a text at the end\\s\n")
# Written only when they change, so that a new configure builds nothing again.
file(WRITE "${CMAKE_BINARY_DIR}/dump/615.txt.tmp" "${txc_group}")
configure_file("${CMAKE_BINARY_DIR}/dump/615.txt.tmp" "${txc_changed_src}/615.txt" COPYONLY)
configure_file("${TXC_ROOT}/catalogs/txc004zt/catalog.txt" "${txc_changed_src}/catalog.txt" COPYONLY)
configure_file("${TXC_ROOT}/catalogs/txc004zt/615.txt" "${CMAKE_BINARY_DIR}/dump/615.txt.shipped" COPYONLY)
txc_image(txc004zt_changed "${txc_changed_src}" "${CMAKE_BINARY_DIR}/tests")
