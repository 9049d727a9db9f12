# The QuickBooks Online stand-in (src/qbosim): QuickBooks Online's API
# (OAuth 2.0 token endpoint, query, read, create, update, delete, batch) over
# a company file of the qbXML stand-in, served on loopback with
# libmicrohttpd by `tarn-qbsim qbo-serve`. It uses qbsim and the layers below.
pkg_check_modules(GNUTLS REQUIRED IMPORTED_TARGET gnutls)
find_package(nlohmann_json 3 REQUIRED)

file(GLOB qbosim_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/qbosim/*.cpp)
add_library(tarn_qbosim STATIC ${qbosim_sources})
target_include_directories(tarn_qbosim PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)
target_link_libraries(tarn_qbosim PUBLIC tarn_qbsim nlohmann_json::nlohmann_json PkgConfig::MHD PkgConfig::GNUTLS)

target_link_libraries(tarn-qbsim PRIVATE tarn_qbosim)

file(GLOB qbosim_tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/qbosim/*.cpp)
add_executable(tests_qbosim ${qbosim_tests})
target_link_libraries(tests_qbosim PRIVATE tarn_qbosim CURL::libcurl GTest::gtest GTest::gmock GTest::gtest_main)
target_include_directories(tests_qbosim PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_compile_definitions(tests_qbosim PRIVATE TARN_BINARY_DIR="${CMAKE_BINARY_DIR}" TARN_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
gtest_discover_tests(tests_qbosim DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
add_dependencies(tests_qbosim tarn-qbsim)
