# The QuickBooks Online back end (src/qbo): qbXML translated to QuickBooks
# Online's Accounting API and back, HTTPS by libcurl on the gateway's event
# loop, JSON by nlohmann-json. Like the other back ends it uses qblink's
# back-end interface and the layers below; tarn-server registers it.
find_package(CURL REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)

file(GLOB qbo_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/qbo/*.cpp)
add_library(tarn_qbo STATIC ${qbo_sources})
target_include_directories(tarn_qbo PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)
target_link_libraries(tarn_qbo PUBLIC tarn_qblink LibXml2::LibXml2 CURL::libcurl nlohmann_json::nlohmann_json)

target_link_libraries(tarn_core INTERFACE tarn_qbo)

# Unit tests of the library; the whole-program tests are in tests/e2e.
file(GLOB qbo_tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/qbo/*.cpp)
if(qbo_tests)
  add_executable(tests_qbo ${qbo_tests})
  target_link_libraries(tests_qbo PRIVATE tarn_qbo PkgConfig::MHD GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(tests_qbo PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(tests_qbo PRIVATE TARN_BINARY_DIR="${CMAKE_BINARY_DIR}" TARN_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  gtest_discover_tests(tests_qbo DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endif()
