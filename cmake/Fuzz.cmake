# Fuzz targets: every fuzz/<Name>Fuzz.cpp is a libFuzzer program fuzz_<Name>,
# built only with -DTARN_FUZZ=ON in a build folder of its own configured with
# clang (scripts/fuzz does both). The whole build then carries the fuzzer's
# coverage instrumentation and AddressSanitizer with UndefinedBehaviorSanitizer;
# the target "fuzz" builds every fuzz program.
option(TARN_FUZZ "Build the libFuzzer targets in fuzz/ (clang only)" OFF)
if(NOT TARN_FUZZ)
  return()
endif()
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "TARN_FUZZ needs clang: configure with CC=clang CXX=clang++ (scripts/fuzz does)")
endif()

set(fuzz_flags -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
foreach(target IN ITEMS tarn_util tarn_platform tarn_ui tarn_net tarn_qblink tarn_qbsim tarn_qbosim tarn_transport tarn_app tarn_webconnector tarn_qbo)
  target_compile_options(${target} PRIVATE ${fuzz_flags})
endforeach()

add_custom_target(fuzz)
file(GLOB fuzz_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*Fuzz.cpp)
foreach(source IN LISTS fuzz_sources)
  get_filename_component(name ${source} NAME_WE)
  string(REGEX REPLACE "Fuzz$" "" name ${name})
  add_executable(fuzz_${name} ${source})
  target_compile_options(fuzz_${name} PRIVATE ${fuzz_flags})
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(fuzz_${name} PRIVATE tarn_core)
  if(name MATCHES "^Qbo")
    target_link_libraries(fuzz_${name} PRIVATE tarn_qbosim)
  endif()
  target_include_directories(fuzz_${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/fuzz)
  add_dependencies(fuzz fuzz_${name})
endforeach()
