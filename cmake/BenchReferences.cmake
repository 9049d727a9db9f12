# The outside references of the benchmarks: small C programs in
# bench/reference, written apart from the gateway's code and linking none of
# it, built beside the benchmarks as ref_<name>.
file(GLOB reference_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/reference/*.c)
foreach(source IN LISTS reference_sources)
  get_filename_component(name ${source} NAME_WE)
  add_executable(ref_${name} ${source})
  set_target_properties(ref_${name} PROPERTIES C_STANDARD 11 C_STANDARD_REQUIRED ON)
  target_compile_definitions(ref_${name} PRIVATE _GNU_SOURCE)
endforeach()
