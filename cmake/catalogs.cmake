# The catalogs: each is a folder of catalogs/ that holds a catalog.txt, and
# this is the one place that says so. The build, the tests and the benchmark
# suite take their list of catalogs from here; the checker's rules table
# (tools/checker/catalogs.cpp) holds each catalog's line, and lint refuses a
# folder without one. A new folder is picked up by the next build.
function(txc_catalog_names out_var catalogs_dir)
  file(GLOB headers CONFIGURE_DEPENDS "${catalogs_dir}/*/catalog.txt")
  set(names)
  foreach(header IN LISTS headers)
    get_filename_component(dir "${header}" DIRECTORY)
    get_filename_component(name "${dir}" NAME)
    list(APPEND names "${name}")
  endforeach()
  list(SORT names)
  set(${out_var} ${names} PARENT_SCOPE)
endfunction()
