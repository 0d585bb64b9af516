# The Windows build (make windows, with cmake/mingw-w64.cmake): the program on
# the Windows implementations of the system's services, and the tests, which
# ctest runs under Wine.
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

# libcurl, compiled from Debian's source with Windows' own TLS (Schannel) and
# HTTP(S) only. Its Windows configuration header (config-win32.h) needs no
# configure step, so the sources are compiled as they are.
set(curl_source ${QUORVEL_WINDOWS_DEPS}/curl)
if(NOT EXISTS ${curl_source}/lib/easy.c)
  message(FATAL_ERROR "libcurl's sources are missing: run scripts/windows-deps")
endif()
file(GLOB curl_sources ${curl_source}/lib/*.c ${curl_source}/lib/vauth/*.c ${curl_source}/lib/vtls/*.c
  ${curl_source}/lib/vquic/*.c)
add_library(quorvel_curl STATIC ${curl_sources})
set_target_properties(quorvel_curl PROPERTIES UNITY_BUILD OFF)
target_compile_definitions(quorvel_curl
  PRIVATE BUILDING_LIBCURL USE_SCHANNEL USE_WINDOWS_SSPI ENABLE_IPV6 HTTP_ONLY
  PUBLIC CURL_STATICLIB)
target_include_directories(quorvel_curl SYSTEM PUBLIC ${curl_source}/include PRIVATE ${curl_source}/lib)
target_compile_options(quorvel_curl PRIVATE -w -O2)
target_link_libraries(quorvel_curl PUBLIC ws2_32 crypt32 bcrypt advapi32)
add_library(CURL::libcurl ALIAS quorvel_curl)

find_program(NPM npm REQUIRED NO_CMAKE_FIND_ROOT_PATH)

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

add_subdirectory(src)

add_subdirectory(tests/windows)

# The program's resources and its installer.
add_subdirectory(packaging/windows)

quorvel_test_targets()
