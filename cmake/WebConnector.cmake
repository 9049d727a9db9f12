# The Web Connector back end (src/webconnector): the SOAP endpoint the
# QuickBooks Web Connector calls, on libmicrohttpd with GnuTLS, and the request
# processor that serves QuickBooks through it. Like the stand-in it uses
# qblink's back-end interface and the layers below; tarn-server registers it.
#
# src/wcclient is the Web Connector's side of the protocol for Linux (the
# `tarn-qbsim connect` command): it runs the requests in the stand-in.
find_package(PkgConfig REQUIRED)
pkg_check_modules(MHD REQUIRED IMPORTED_TARGET libmicrohttpd)
pkg_check_modules(XCRYPT REQUIRED IMPORTED_TARGET libxcrypt)
pkg_check_modules(GNUTLS REQUIRED IMPORTED_TARGET gnutls)
find_package(CURL REQUIRED)

file(GLOB webconnector_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/webconnector/*.cpp)
add_library(tarn_webconnector STATIC ${webconnector_sources})
target_include_directories(tarn_webconnector PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)
target_link_libraries(tarn_webconnector PUBLIC tarn_qblink LibXml2::LibXml2 PkgConfig::MHD PkgConfig::XCRYPT PkgConfig::GNUTLS)

file(GLOB wcclient_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/wcclient/*.cpp)
add_library(tarn_wcclient STATIC ${wcclient_sources})
target_link_libraries(tarn_wcclient PUBLIC tarn_webconnector tarn_qbsim CURL::libcurl)

# The programs carry the back end; tarn-qbsim offers `connect`.
target_link_libraries(tarn_core INTERFACE tarn_webconnector)
target_link_libraries(tarn-qbsim PRIVATE tarn_wcclient)
foreach(name IN LISTS bench_sources)
  get_filename_component(bench ${name} NAME_WE)
  if(bench STREQUAL "WebConnectorBench")
    target_link_libraries(bench_${bench} PRIVATE tarn_wcclient)
  endif()
endforeach()

# Unit tests of the library; the whole-program tests are in tests/e2e.
file(GLOB webconnector_tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/webconnector/*.cpp)
add_executable(tests_webconnector ${webconnector_tests})
target_link_libraries(tests_webconnector PRIVATE tarn_wcclient PkgConfig::GNUTLS GTest::gtest GTest::gmock GTest::gtest_main)
target_include_directories(tests_webconnector PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_compile_definitions(tests_webconnector PRIVATE TARN_BINARY_DIR="${CMAKE_BINARY_DIR}" TARN_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
gtest_discover_tests(tests_webconnector DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)

# The support page names the operator's documentation, as the about box does.
target_compile_definitions(tarn_webconnector PRIVATE TARN_DOCUMENTATION_URL="${TARN_DOCUMENTATION_URL}")
