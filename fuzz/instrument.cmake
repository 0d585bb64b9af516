# Compiler flags of the fuzz build, taken in before any library is added so
# that the code under test carries libFuzzer's coverage counters and the
# address and undefined-behaviour checks. Only clang has libFuzzer, and the
# project's std::expected needs clang 19 with Debian 12's libstdc++.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR CMAKE_CXX_COMPILER_VERSION VERSION_LESS 19)
  message(FATAL_ERROR "QUORVEL_FUZZ needs clang++ 19 or newer (Debian package clang-19), "
                      "e.g. -DCMAKE_CXX_COMPILER=clang++-19 -DCMAKE_C_COMPILER=clang-19; "
                      "found ${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION}")
endif()
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                    -fno-omit-frame-pointer -gline-tables-only)
add_link_options(-fsanitize=address,undefined)
