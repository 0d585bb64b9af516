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
#   windows      the Windows build's tests, under Wine
#
# Each label also names a target, tests-<label>, that builds only what the
# tests of that label run. Test programs are not part of `all`: the program's
# build stays the program's, and scripts/test builds each pass's tests alone
# (the C++ unit tests, say, only under the sanitizers).
macro(quorvel_tests)
  cmake_parse_arguments(QUORVEL_TESTS "" "" "LABELS" ${ARGN})
  set(QUORVEL_TEST_LABELS ${QUORVEL_TESTS_LABELS})
endmacro()

# quorvel_gtest(<target>): each test case of a GoogleTest executable is one
# test. gtest_discover_tests (CMake 3.25) loses the separator of a list-valued
# property on its way, so the labels are set by a file that ctest reads after
# the discovered tests.
# Records that the tests of the current labels run `target`.
function(quorvel_tests_run target)
  foreach(label IN LISTS QUORVEL_TEST_LABELS)
    set_property(GLOBAL APPEND PROPERTY QUORVEL_TARGETS_${label} ${target})
  endforeach()
endfunction()

function(quorvel_gtest target)
  set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL TRUE)
  quorvel_tests_run(${target})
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
  # The executables it runs: the command itself when it is a target, and any
  # target named by $<TARGET_FILE:...> among its arguments.
  cmake_parse_arguments(QUORVEL_TEST "" "" "COMMAND" ${ARGN})
  list(GET QUORVEL_TEST_COMMAND 0 program)
  if(TARGET ${program})
    set_target_properties(${program} PROPERTIES EXCLUDE_FROM_ALL TRUE)  # a test's own program
    quorvel_tests_run(${program})
  endif()
  foreach(argument IN LISTS QUORVEL_TEST_COMMAND)
    if(argument MATCHES "^\\$<TARGET_FILE:([^>]+)>$")
      quorvel_tests_run(${CMAKE_MATCH_1})
    endif()
  endforeach()
  add_test(NAME ${name} ${ARGN})
  set_tests_properties(${name} PROPERTIES LABELS "${QUORVEL_TEST_LABELS}")
endfunction()

# tests-<label> for every label in use; called once every test is declared.
function(quorvel_test_targets)
  foreach(label unit concurrency e2e frontend build windows)
    get_property(targets GLOBAL PROPERTY QUORVEL_TARGETS_${label})
    add_custom_target(tests-${label})
    if(targets)
      list(REMOVE_DUPLICATES targets)
      add_dependencies(tests-${label} ${targets})
    endif()
  endforeach()
endfunction()
