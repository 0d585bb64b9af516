# Read by ctest after the discovered tests. gtest_discover_tests (CMake 3.25)
# loses the separator of a list-valued property on its way, so the second
# label is given here: these tests also run under ThreadSanitizer.
foreach(test IN LISTS oauth_test_TESTS app_oauth_test_TESTS)
  set_tests_properties("${test}" PROPERTIES LABELS "unit;concurrency")
endforeach()
