# quorvel_gtest(<target> [CONCURRENCY])
#
# Registers a GoogleTest executable: each test case under the label `unit`.
# CONCURRENCY marks an executable whose tests exercise threads; in the
# ThreadSanitizer build it is also run whole under the label `concurrency`.
# (A second label cannot go through gtest_discover_tests' PROPERTIES: CMake
# 3.25 drops the list separator on the way.)
function(quorvel_gtest target)
  cmake_parse_arguments(ARG "CONCURRENCY" "" "" ${ARGN})
  gtest_discover_tests(${target} PROPERTIES LABELS unit DISCOVERY_TIMEOUT 60)
  if(ARG_CONCURRENCY AND QUORVEL_SANITIZE STREQUAL "thread")
    add_test(NAME ${target}.whole COMMAND ${target})
    set_tests_properties(${target}.whole PROPERTIES LABELS concurrency)
  endif()
endfunction()
