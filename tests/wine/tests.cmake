# Wine tests. One persistent wineserver serves the whole ctest run: the
# fixture starts it in a private prefix under the build tree and stops it
# at the end.
set(TXC_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix")
configure_file(${TXC_ROOT}/tests/wine/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run.sh @ONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run.sh)

add_test(NAME wine-start COMMAND ${CMAKE_BINARY_DIR}/wine-run.sh --start)
add_test(NAME wine-stop COMMAND ${CMAKE_BINARY_DIR}/wine-run.sh --stop)
set_tests_properties(wine-start PROPERTIES FIXTURES_SETUP wine LABELS quick)
set_tests_properties(wine-stop PROPERTIES FIXTURES_CLEANUP wine LABELS quick)

# build/out/txchost and the Wine script beside it, from a copy of the folder.
add_test(NAME txchost.wrapper COMMAND sh ${TXC_ROOT}/tests/wine/txchost_wrapper.sh ${TXC_OUT_DIR}
         ${CMAKE_BINARY_DIR}/gen/txc004en/messages.dump ${CMAKE_BINARY_DIR}/txchost-wrapper)
set_tests_properties(txchost.wrapper PROPERTIES ENVIRONMENT "WINEPREFIX=${TXC_WINEPREFIX}"
                     FIXTURES_REQUIRED wine LABELS quick)

# A Windows test program; its tests run under Wine.
function(txc_wine_program name)
  add_executable(${name} ${ARGN})
  target_include_directories(${name} PRIVATE ${TXC_ROOT})
  target_link_options(${name} PRIVATE -static)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
endfunction()

function(txc_wine_test name)
  add_test(NAME ${name} COMMAND ${ARGN})
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine LABELS quick)
endfunction()

# The image interface and every message of each catalog.
txc_wine_program(image_test ${TXC_ROOT}/tests/wine/image_test.cpp ${TXC_ROOT}/host/host.cpp)
target_link_libraries(image_test PRIVATE version)
foreach(name IN LISTS TXC_DELIVERABLES)
  txc_wine_test(image.${name} image_test ${TXC_OUT_DIR}/${name}.dll ${CMAKE_BINARY_DIR}/gen/${name}/messages.dump)
  txc_wine_test(image.${name}.rebased image_test ${TXC_OUT_DIR}/${name}.dll ${CMAKE_BINARY_DIR}/gen/${name}/messages.dump --rebase)
endforeach()

# A catalog at the edges of the tables: groups 0 and 32767, numbers -32768,
# -1, 1 and 32767, shared and empty texts.
txc_image(txc999xx ${TXC_ROOT}/tests/fixtures/txc999xx ${CMAKE_BINARY_DIR}/tests)
txc_wine_test(image.txc999xx image_test ${CMAKE_BINARY_DIR}/tests/txc999xx.dll ${CMAKE_BINARY_DIR}/gen/txc999xx/messages.dump)
txc_wine_test(image.txc999xx.rebased image_test ${CMAKE_BINARY_DIR}/tests/txc999xx.dll ${CMAKE_BINARY_DIR}/gen/txc999xx/messages.dump --rebase)

txc_wine_program(catalog_cases_test ${TXC_ROOT}/tests/wine/catalog_cases_test.cpp ${TXC_ROOT}/host/host.cpp)
txc_wine_test(catalog_cases catalog_cases_test ${TXC_OUT_DIR})

# The Version-Control Record of every image, before and after binding, and
# that of a copy whose patch slots txcslot has filled.
txc_wine_program(version_record_test ${TXC_ROOT}/tests/wine/version_record_test.cpp)
foreach(name IN LISTS TXC_DELIVERABLES)
  txc_wine_test(version_record.${name} version_record_test ${TXC_OUT_DIR}/${name}.dll
                ${CMAKE_BINARY_DIR}/gen/${name}/messages.dump)
endforeach()
txc_wine_test(version_record.patched sh ${TXC_ROOT}/tests/wine/patched_slots.sh ${TXCSLOT}
              ${CMAKE_BINARY_DIR}/wine-run.sh $<TARGET_FILE:version_record_test> ${TXC_OUT_DIR}/txc004en.dll
              ${CMAKE_BINARY_DIR}/gen/txc004en/messages.dump ${CMAKE_BINARY_DIR}/patched)

# The host-support set of every image: the bridge stub before and after
# binding, the default math-error hooks, the hook table, the word block and
# both stack probes, at the preferred base and at another one.
txc_wine_program(hostsupport_test ${TXC_ROOT}/tests/wine/hostsupport_test.cpp ${TXC_ROOT}/tests/wine/regcall.cpp
                 ${TXC_ROOT}/tests/wine/regcall.s)
foreach(name IN LISTS TXC_DELIVERABLES)
  txc_wine_test(hostsupport.${name} hostsupport_test ${TXC_OUT_DIR}/${name}.dll ${CMAKE_BINARY_DIR}/gen/${name}/image.map)
  txc_wine_test(hostsupport.${name}.rebased hostsupport_test ${TXC_OUT_DIR}/${name}.dll
                ${CMAKE_BINARY_DIR}/gen/${name}/image.map --rebase)
endforeach()

# The x87 math routines of every image, reached through their sections, at
# the preferred base and at another one.
# The harness and one file for each routine: its cases and its data.
txc_wine_program(math_test ${TXC_ROOT}/tests/wine/math_harness.cpp ${TXC_ROOT}/tests/wine/math_pow.cpp
                 ${TXC_ROOT}/tests/wine/math_exp.cpp ${TXC_ROOT}/tests/wine/math_modf.cpp
                 ${TXC_ROOT}/tests/wine/math_call.s ${TXC_ROOT}/host/host.cpp)
foreach(name IN LISTS TXC_DELIVERABLES)
  txc_wine_test(math.${name} math_test ${TXC_OUT_DIR}/${name}.dll)
  txc_wine_test(math.${name}.rebased math_test ${TXC_OUT_DIR}/${name}.dll --rebase)
endforeach()

# txcdiff on an image built from a changed copy of a source (tests/dump).
include(${TXC_ROOT}/tests/dump/changed_image.cmake)
