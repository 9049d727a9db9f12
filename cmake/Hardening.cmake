# Debian's hardening flags, for every build: what dpkg-buildflags gives with
# every hardening feature on (stack protector strong, format checks, full
# RELRO with -z now, _FORTIFY_SOURCE), stack clash protection, and
# position-independent programs.
# Without dpkg-buildflags (not a Debian system) the same flags as Debian 12's
# are used. _FORTIFY_SOURCE needs the optimiser and does not mix with the
# sanitizers, so a Debug, sanitizer or fuzzer build goes without it; the other
# flags apply to every build.
include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

function(tarn_debian_buildflags variable fallback out)
  find_program(TARN_DPKG_BUILDFLAGS dpkg-buildflags)
  set(flags "${fallback}")
  if(TARN_DPKG_BUILDFLAGS)
    # The optimisation and debug levels stay the build type's; paths in the
    # debug information stay those of the source tree.
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env "DEB_BUILD_MAINT_OPTIONS=hardening=+all reproducible=-fixfilepath,-fixdebugpath"
              "DEB_${variable}_MAINT_STRIP=-O2 -g" ${TARN_DPKG_BUILDFLAGS} --get ${variable}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "dpkg-buildflags --get ${variable} failed (${status})")
    endif()
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  set(${out} ${flags} PARENT_SCOPE)
endfunction()

tarn_debian_buildflags(CPPFLAGS "-Wdate-time -D_FORTIFY_SOURCE=2" tarn_cppflags)
tarn_debian_buildflags(CFLAGS "-fstack-protector-strong -Wformat -Werror=format-security" tarn_cflags)
tarn_debian_buildflags(CXXFLAGS "-fstack-protector-strong -Wformat -Werror=format-security" tarn_cxxflags)
tarn_debian_buildflags(LDFLAGS "-Wl,-z,relro -Wl,-z,now" tarn_ldflags)

# Debian 12's dpkg-buildflags leaves out stack clash protection, which later
# ones add where the compiler has it. (Control-flow protection is left out
# as Debian 12 leaves it out: its C library's start files carry no IBT and
# SHSTK marks, so no program linked there can have them.)
include(CheckCXXCompilerFlag)
foreach(flag IN ITEMS -fstack-clash-protection)
  string(MAKE_C_IDENTIFIER "TARN_HAS${flag}" has_flag)
  check_cxx_compiler_flag(${flag} ${has_flag})
  if(${has_flag} AND NOT flag IN_LIST tarn_cxxflags)
    list(APPEND tarn_cflags ${flag})
    list(APPEND tarn_cxxflags ${flag})
  endif()
endforeach()

add_compile_options("$<$<COMPILE_LANGUAGE:C>:${tarn_cflags}>" "$<$<COMPILE_LANGUAGE:CXX>:${tarn_cxxflags}>")
add_link_options(${tarn_ldflags})
if(NOT TARN_SANITIZE AND NOT TARN_FUZZ)
  add_compile_options("$<$<NOT:$<CONFIG:Debug>>:${tarn_cppflags}>")
endif()
message(STATUS "Hardening: ${tarn_cppflags} ${tarn_cxxflags} ${tarn_ldflags}, PIE")
