# Wine tests. One persistent wineserver serves the whole ctest run: the
# fixture starts it in a private prefix under the build tree and stops it
# at the end.
set(TXC_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix")
configure_file(${TXC_ROOT}/tests/wine/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run.sh @ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run.sh)

add_test(NAME wine-start COMMAND ${CMAKE_BINARY_DIR}/wine-run.sh --start)
add_test(NAME wine-stop COMMAND ${CMAKE_BINARY_DIR}/wine-run.sh --stop)
set_tests_properties(wine-start PROPERTIES FIXTURES_SETUP wine)
set_tests_properties(wine-stop PROPERTIES FIXTURES_CLEANUP wine)

# A Windows test program; its tests run under Wine.
function(txc_wine_program name)
  add_executable(${name} ${ARGN})
  target_include_directories(${name} PRIVATE ${TXC_ROOT})
  target_link_options(${name} PRIVATE -static)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
endfunction()

function(txc_wine_test name)
  add_test(NAME ${name} COMMAND ${ARGN})
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine)
endfunction()
