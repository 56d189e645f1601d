# The benchmarks' Windows side, in the cross project (bench/run.sh runs them
# under Wine): the lookup benchmark, the group-size catalog's image, and
# builds of three images with the earlier branching search as their lookup
# routine, the reference that the routine is measured against.
set(TXC_BENCH_DIR "${CMAKE_BINARY_DIR}/bench")

# The group-size catalog's source, written at configure time; files that
# come out the same are left alone, so that nothing is built again.
execute_process(COMMAND sh ${TXC_ROOT}/bench/sizes_catalog.sh ${CMAKE_BINARY_DIR}/bench-src/new
                RESULT_VARIABLE sizes_rc)
if(NOT sizes_rc EQUAL 0)
  message(FATAL_ERROR "bench/sizes_catalog.sh failed")
endif()
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/bench-src/txcsizes)
file(GLOB sizes_files RELATIVE ${CMAKE_BINARY_DIR}/bench-src/new/txcsizes ${CMAKE_BINARY_DIR}/bench-src/new/txcsizes/*)
foreach(f IN LISTS sizes_files)
  file(COPY_FILE ${CMAKE_BINARY_DIR}/bench-src/new/txcsizes/${f} ${CMAKE_BINARY_DIR}/bench-src/txcsizes/${f}
       ONLY_IF_DIFFERENT)
endforeach()
# Files that the script no longer writes go.
file(GLOB old_sizes_files RELATIVE ${CMAKE_BINARY_DIR}/bench-src/txcsizes ${CMAKE_BINARY_DIR}/bench-src/txcsizes/*)
foreach(f IN LISTS old_sizes_files)
  if(NOT f IN_LIST sizes_files)
    file(REMOVE ${CMAKE_BINARY_DIR}/bench-src/txcsizes/${f})
  endif()
endforeach()
txc_image(txcsizes ${CMAKE_BINARY_DIR}/bench-src/txcsizes ${TXC_BENCH_DIR})

# An image of `name` whose lookup routine is bench/branching_lookup.cpp:
# the same catalog tables, records and flags, loaded the same way.
function(txc_bench_branching name)
  set(gen "${CMAKE_BINARY_DIR}/gen/${name}")
  set(target ${name}_branching)
  file(WRITE ${CMAKE_BINARY_DIR}/bench-src/${target}.def.tmp
       "LIBRARY ${target}.dll\nEXPORTS\n  mcn_main @1\n  tkvercn1 @2\n")
  configure_file(${CMAKE_BINARY_DIR}/bench-src/${target}.def.tmp ${CMAKE_BINARY_DIR}/bench-src/${target}.def COPYONLY)
  add_library(${target} SHARED
    ${TXC_ROOT}/hostsupport/wordblock.s
    ${TXC_ROOT}/image/record.cpp
    ${TXC_ROOT}/image/binding.cpp
    ${TXC_ROOT}/image/version_record.cpp
    ${TXC_ROOT}/catalog/descriptor.cpp
    ${TXC_ROOT}/bench/branching_lookup.cpp
    ${gen}/catalog_data.obj
    $<TARGET_OBJECTS:hostsupport>
    ${CMAKE_BINARY_DIR}/bench-src/${target}.def)
  # The image's own target writes the generated tables first.
  add_dependencies(${target} ${name})
  target_include_directories(${target} PRIVATE ${TXC_ROOT} ${gen})
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${TXC_IMAGE_CXX_FLAGS}>)
  target_link_options(${target} PRIVATE
    -nostdlib -s -Wl,--entry,_DllEntry@12 -Wl,--no-insert-timestamp
    -Wl,--disable-auto-import -Wl,--disable-runtime-pseudo-reloc -Wl,--dynamicbase
    -Wl,--image-base,0x10000000)
  target_link_libraries(${target} PRIVATE kernel32)
  set_target_properties(${target} PROPERTIES
    PREFIX "" OUTPUT_NAME ${target}
    RUNTIME_OUTPUT_DIRECTORY ${TXC_BENCH_DIR}
    ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/implib)
endfunction()

foreach(name txc004en txc054en txcsizes)
  txc_bench_branching(${name})
endforeach()

add_executable(lookup_bench ${TXC_ROOT}/bench/lookup_bench.cpp ${TXC_ROOT}/host/host.cpp)
target_include_directories(lookup_bench PRIVATE ${TXC_ROOT})
target_compile_options(lookup_bench PRIVATE -O2)
target_link_options(lookup_bench PRIVATE -static)
set_target_properties(lookup_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TXC_BENCH_DIR})
