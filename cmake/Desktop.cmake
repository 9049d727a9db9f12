# tarn-desktop: the gateway with a Qt 6 window. The desktop front end
# (src/desktop, above app) is the only library that links Qt; the core below
# it never does. The program registers its back ends as tarn-server does. Building it is
# the default; -DTARN_DESKTOP=OFF leaves it out, and says so.
option(TARN_DESKTOP "Build the Qt 6 desktop program tarn-desktop and its tests" ON)
set(TARN_DOCUMENTATION_URL ""
    CACHE STRING "The documentation address the desktop program's about box shows (empty: the README)")

if(NOT TARN_DESKTOP)
  message(STATUS "TARN_DESKTOP is OFF: tarn-desktop and its tests are not built")
  return()
endif()

find_package(Qt6 REQUIRED COMPONENTS Widgets)
message(STATUS "Building tarn-desktop with Qt ${Qt6_VERSION}")

file(GLOB desktop_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/desktop/*.cpp)
add_library(tarn_desktop STATIC ${desktop_sources})
target_link_libraries(tarn_desktop PUBLIC tarn_app Qt6::Widgets)
# The icon's PNG sizes, built into the program under :/tarn/.
set(tarn_icon_sizes 16 22 24 32 48 64 128 256)
list(TRANSFORM tarn_icon_sizes PREPEND "tarn-desktop-" OUTPUT_VARIABLE tarn_icon_files)
list(TRANSFORM tarn_icon_files APPEND ".png")
list(TRANSFORM tarn_icon_files PREPEND "${CMAKE_SOURCE_DIR}/src/desktop/resources/")
qt6_add_resources(tarn_desktop tarn_desktop_icons PREFIX "/tarn" BASE "${CMAKE_SOURCE_DIR}/src/desktop/resources"
                  FILES ${tarn_icon_files})
target_compile_definitions(tarn_desktop PRIVATE TARN_DOCUMENTATION_URL="${TARN_DOCUMENTATION_URL}"
                                                TARN_SOURCE_README="${CMAKE_SOURCE_DIR}/README.md")

add_executable(tarn-desktop ${CMAKE_SOURCE_DIR}/src/main/desktop/tarn-desktop.cpp)
target_link_libraries(tarn-desktop PRIVATE tarn_desktop tarn_core)

# The desktop tests draw on Qt's offscreen platform unless QT_QPA_PLATFORM
# names another (an X server under xvfb-run); tests/desktop/e2e starts the
# program under Xvfb.
file(GLOB desktop_test_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/desktop/*.cpp)
add_executable(tests_desktop ${desktop_test_sources})
target_link_libraries(tests_desktop PRIVATE tarn_desktop GTest::gtest GTest::gmock)
target_include_directories(tests_desktop PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_compile_definitions(tests_desktop PRIVATE TARN_BINARY_DIR="${CMAKE_BINARY_DIR}" TARN_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
gtest_discover_tests(tests_desktop DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)

# tarn-desktop started as a program on an X server of each test's own (Xvfb).
file(GLOB desktop_e2e_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/desktop/e2e/*.cpp)
add_executable(tests_desktop_e2e ${desktop_e2e_sources})
target_link_libraries(tests_desktop_e2e PRIVATE GTest::gtest GTest::gtest_main)
target_include_directories(tests_desktop_e2e PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_compile_definitions(tests_desktop_e2e PRIVATE TARN_BINARY_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(tests_desktop_e2e tarn-desktop tarn-server tarn-qbsim)
gtest_discover_tests(tests_desktop_e2e DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)

# The README's screenshots (scripts/screenshots runs it under Xvfb).
add_executable(desktop_screenshots ${CMAKE_SOURCE_DIR}/tests/desktop/tools/DesktopScreenshots.cpp)
target_link_libraries(desktop_screenshots PRIVATE tarn_desktop tarn_core)
