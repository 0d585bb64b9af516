# Labels are chosen once per test directory:
#
#   quorvel_tests(LABELS <label>...)
#
# and every test that directory registers through quorvel_gtest or
# quorvel_test carries them. The labels in use:
#   unit         C++ tests; scripts/test runs them again under AddressSanitizer
#   concurrency  C++ tests of threads and processes; run again under ThreadSanitizer
#   e2e          the real program in a window or behind a browser
#   frontend     the page's own checks
#   build        checks of the source tree itself
macro(quorvel_tests)
  cmake_parse_arguments(QUORVEL_TESTS "" "" "LABELS" ${ARGN})
  set(QUORVEL_TEST_LABELS ${QUORVEL_TESTS_LABELS})
endmacro()

# quorvel_gtest(<target>): each test case of a GoogleTest executable is one
# test. gtest_discover_tests (CMake 3.25) loses the separator of a list-valued
# property on its way, so the labels are set by a file that ctest reads after
# the discovered tests.
function(quorvel_gtest target)
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60)
  set(labels_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_labels.cmake)
  file(WRITE ${labels_file}
    "foreach(test IN LISTS ${target}_TESTS)\n"
    "  set_tests_properties(\"\${test}\" PROPERTIES LABELS \"${QUORVEL_TEST_LABELS}\")\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_file})
endfunction()

# quorvel_test(<name> COMMAND ... [other add_test arguments]): one test.
function(quorvel_test name)
  add_test(NAME ${name} ${ARGN})
  set_tests_properties(${name} PROPERTIES LABELS "${QUORVEL_TEST_LABELS}")
endfunction()
