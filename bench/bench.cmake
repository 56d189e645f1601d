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
# the same catalog tables, records, flags and link, loaded the same way. It
# carries no version resource: nothing of the benchmarks reads it.
function(txc_bench_branching name)
  set(target ${name}_branching)
  txc_link_image(${target} TABLES ${CMAKE_BINARY_DIR}/gen/${name} LOOKUP ${TXC_ROOT}/bench/branching_lookup.cpp
                 OUT_DIR ${TXC_BENCH_DIR})
  # The image's own target writes the generated tables first.
  add_dependencies(${target} ${name})
endfunction()

foreach(name txc004en txc054en txcsizes)
  txc_bench_branching(${name})
endforeach()

add_executable(lookup_bench ${TXC_ROOT}/bench/lookup_bench.cpp ${TXC_ROOT}/host/host.cpp)
target_include_directories(lookup_bench PRIVATE ${TXC_ROOT})
target_compile_options(lookup_bench PRIVATE -O2)
target_link_options(lookup_bench PRIVATE -static)
set_target_properties(lookup_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TXC_BENCH_DIR})
