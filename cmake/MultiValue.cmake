# The guide's MultiValue BASIC examples run on a real MultiValue database:
# tests/mv builds ScarletDME from the source snapshot beside the checkout
# (shared/mv) into build/scarletdme once, and runs the examples against the
# built gateway. One ctest entry, whose cases run in turn on one database;
# without the snapshot, or where ScarletDME cannot be built or started, it
# is reported as skipped.
file(GLOB mv_test_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/mv/*.cpp)
add_executable(tests_mv ${mv_test_sources})
target_link_libraries(tests_mv PRIVATE GTest::gtest GTest::gtest_main)
target_include_directories(tests_mv PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_compile_definitions(tests_mv PRIVATE TARN_BINARY_DIR="${CMAKE_BINARY_DIR}" TARN_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
add_dependencies(tests_mv tarn-server tarn-qbsim)
add_test(NAME ScarletDmeExamples COMMAND tests_mv)
set_tests_properties(ScarletDmeExamples PROPERTIES TIMEOUT 300 SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
