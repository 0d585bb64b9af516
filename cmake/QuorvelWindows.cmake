# The Windows build (make windows, with cmake/mingw-w64.cmake): the libraries
# that need neither GTK nor the Secret Service, on their Windows
# implementations, and their tests, which ctest runs under Wine.
#
# Dependencies: nlohmann-json's header as Debian installs it; cpp-httplib's
# single header from Debian's source package (scripts/windows-deps puts it in
# QUORVEL_WINDOWS_DEPS); GoogleTest built from Debian's sources.
set(QUORVEL_WINDOWS_DEPS ${PROJECT_SOURCE_DIR}/build-windows/deps CACHE PATH
    "Where scripts/windows-deps put the Windows build's sources")

# One executable with no DLLs beside it: the C and C++ runtimes and
# winpthreads linked in.
add_link_options(-static)
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)

find_package(Threads REQUIRED)

# Header-only: only nlohmann's own folder of the host's headers is visible.
set(host_headers ${CMAKE_BINARY_DIR}/host-include)
file(MAKE_DIRECTORY ${host_headers})
file(CREATE_LINK /usr/include/nlohmann ${host_headers}/nlohmann SYMBOLIC)
add_library(quorvel_nlohmann_json INTERFACE)
target_include_directories(quorvel_nlohmann_json SYSTEM INTERFACE ${host_headers})
add_library(nlohmann_json::nlohmann_json ALIAS quorvel_nlohmann_json)

if(NOT EXISTS ${QUORVEL_WINDOWS_DEPS}/include/httplib.h)
  message(FATAL_ERROR "cpp-httplib's header is missing: run scripts/windows-deps")
endif()
add_library(quorvel_cpp_httplib INTERFACE)
target_include_directories(quorvel_cpp_httplib SYSTEM INTERFACE ${QUORVEL_WINDOWS_DEPS}/include)
target_link_libraries(quorvel_cpp_httplib INTERFACE ws2_32 crypt32)
add_library(PkgConfig::CPP_HTTPLIB ALIAS quorvel_cpp_httplib)

set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
# Its own list names the targets GTest::gtest, GTest::gtest_main and GTest::gmock.
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

# The tests are listed by running them under Wine as they are built; the
# prefix is made now, once, so that no listing waits for it.
execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/windows-run RESULT_VARIABLE prefix_made)
if(NOT prefix_made EQUAL 0)
  message(FATAL_ERROR "the Wine prefix could not be made (scripts/windows-run)")
endif()

include(GoogleTest)
include(${CMAKE_CURRENT_LIST_DIR}/QuorvelTests.cmake)
enable_testing()

add_subdirectory(src/common)
add_subdirectory(src/system)
add_subdirectory(src/storage)

add_subdirectory(tests/windows)

# The program's resources and its installer.
add_subdirectory(packaging/windows)
